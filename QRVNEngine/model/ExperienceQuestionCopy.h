#pragma once
// A question asked before the machine is probed, and the two questions the editions share.

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrvn {

struct ExperienceQuestionCopy {
    // One answer: the text on its button and the value stored and reported.
    struct Bucket {
        std::string label;
        std::string value;
        bool operator==(const Bucket&) const = default;
    };

    // The screen identifier of the question's step and the stem of its user-defaults keys.
    std::string key;
    // The usage event sent on an answer or a skip; its "bucket" property carries the value.
    std::string eventName;
    std::optional<std::string> articlePath;
    bool showsArticleLink = false;
    std::string windowTitle;
    std::string headline;
    std::string body;
    std::vector<Bucket> buckets; // display order
    std::string skipLabel;
    std::string skipValue; // recorded and reported when the question is skipped
    bool asksEveryRun = false;

    // The user-defaults keys of the answer and of the skip: the edition's prefix, ".", the key,
    // then "_bucket" or "_skipped" ("<prefix>.experience_bucket").
    std::string bucketDefaultsKey(const std::string& userDefaultsPrefix) const;
    std::string skippedDefaultsKey(const std::string& userDefaultsPrefix) const;

    bool operator==(const ExperienceQuestionCopy&) const = default;

    // The shared questions and answer set, each built once on first use.
    static const ExperienceQuestionCopy& experience();
    static const ExperienceQuestionCopy& workplace();
    // The workplace answers that mean working in a team at work.
    static const std::set<std::string>& workTeamBuckets();

    // Free-apps edition: whether to offer apps with a free trial or plan; asked in every run.
    // Built once (editions/apps/AppsRenderPolicy.cpp).
    static const ExperienceQuestionCopy& price();
};

} // namespace qrvn
