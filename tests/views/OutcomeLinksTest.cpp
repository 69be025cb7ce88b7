/*
 * Checks the private addresses behind links in the outcome lines and the HTML that carries them. A
 * link is built from a kind and a value, travels as a URL inside the line's text, and is read back
 * by one parser per kind. A parser gives nothing for an address that is not of its kind or whose
 * value it refuses.
 */
#include "views/OutcomeLinks.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Kind = OutcomeLink::Kind;
using Item = SpineRenderPolicy::OutcomeLine::Item;

TEST(OutcomeLinksTest, LinksRoundTripThroughTheirParsers) {
    EXPECT_EQ(outcomeLinkURL({Kind::app, "Obsidian.app"}).toString(),
              "qrvn-open-app://app?bundle=Obsidian.app");
    EXPECT_EQ(outcomeLinkURL({Kind::terminal, "yt-dlp"}).toString(),
              "qrvn-open-app://terminal?command=yt-dlp");
    // Characters such as &, =, % and # have a meaning inside an address, so an unescaped name like
    // "a&b=c" would come back cut short. The empty name must come back as an empty text, not as no
    // link.
    for (const std::string name : {"My Project", "a&b=c", "50%+#", "caf\u00e9", ""})
        EXPECT_EQ(parseOpenProjectLink(outcomeLinkURL({Kind::project, name})), name) << name;
    EXPECT_EQ(parseOpenAppLink(outcomeLinkURL({Kind::app, "Visual Studio Code.app"})),
              "Visual Studio Code.app");
}

TEST(OutcomeLinksTest, ParsersAcceptOnlyTheirOwnKind) {
    struct Case {
        const char* url;
        std::optional<std::string> app, terminal, project;
    };
    // Each row is given to all three parsers. An app needs the .app ending and no slash, even an
    // escaped one; a command may be neither empty nor contain a blank. With a repeated parameter
    // the first one counts. An empty project name is a valid value, while a missing name parameter
    // is not.
    const std::vector<Case> cases{
        {"qrvn-open-app://app?bundle=Foo.app", "Foo.app", std::nullopt, std::nullopt},
        {"qrvn-open-app://app?bundle=Foo", std::nullopt, std::nullopt, std::nullopt},
        {"qrvn-open-app://app?bundle=../Foo.app", std::nullopt, std::nullopt, std::nullopt},
        {"qrvn-open-app://app?bundle=a%2FFoo.app", std::nullopt, std::nullopt, std::nullopt},
        {"qrvn-open-app://app?x=1&bundle=A.app&bundle=B.app", "A.app", std::nullopt, std::nullopt},
        {"qrvn-open-app://terminal?command=yt-dlp", std::nullopt, "yt-dlp", std::nullopt},
        {"qrvn-open-app://terminal?command=two%20words", std::nullopt, std::nullopt, std::nullopt},
        {"qrvn-open-app://terminal?command=", std::nullopt, std::nullopt, std::nullopt},
        {"qrvn-open-app://project?name=", std::nullopt, std::nullopt, ""},
        {"qrvn-open-app://project", std::nullopt, std::nullopt, std::nullopt},
        {"qrvn-open-app://app.example?bundle=Foo.app", std::nullopt, std::nullopt, std::nullopt},
        {"https://app?bundle=Foo.app", std::nullopt, std::nullopt, std::nullopt},
        {"qrvn-open-app:app?bundle=Foo.app", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(parseOpenAppLink(url), c.app) << c.url;
        EXPECT_EQ(parseOpenTerminalLink(url), c.terminal) << c.url;
        EXPECT_EQ(parseOpenProjectLink(url), c.project) << c.url;
    }
}

TEST(OutcomeLinksTest, TheLineReadsAsTextWithItsLinksUnderlined) {
    // The first item has a command and a sentence and becomes a link; the second has just its
    // title and stays text. Both < and & appear in the line because they would be lost or misread
    // without escaping.
    const SpineRenderPolicy::OutcomeLine line{
        "C <tools>", {Item{"a", std::nullopt, "a", "use a", std::nullopt}, Item{"b&c"}}, "m"};
    const QString html = outcomeLineText(line);
    QTextDocument document;
    // Reading the HTML back through a document shows what the user sees, whatever the markup looks
    // like.
    document.setHtml(html);
    EXPECT_EQ(document.toPlainText(), "C <tools>: a, b&c (m)");
    EXPECT_TRUE(html.contains("href=\"qrvn-open-app://terminal?command=a\""));
    EXPECT_TRUE(html.contains("text-decoration: underline"));
    EXPECT_EQ(html.count("<a "), 1);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
