/*
 * Builds the hand-off record from the facts of a run, turns it into JSON and back, and writes it
 * to its file. Writing goes from encode through encoded, which turns an exception into an empty
 * result, to write, which checks the size before touching the disk. Reading streams the JSON
 * through HandoffReader, which fills a record as the members pass. decode hands that record out
 * only when the parse succeeded and the reader saw every key it needs.
 */
#include "configuration/PellumHandoff.h"

#include "support/PlatformError.h"
#include "support/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <set>

namespace qrvn {

namespace {

// The reader's list of required keys, whose length is also the count complete() expects. A key
// added here needs a branch in textMember if it is text, and a line in encode, or decode would
// refuse what encode produces.
constexpr std::array<std::string_view, 8> kKeys{
    "format",      "install_source", "setup_app_version", "experience", "workplace",
    "run_context", "run_id",         "session_id",
};

// Points into the given record, or is null for "format" and unknown names. member() dereferences
// the result unchecked, so each text key in kKeys must have its branch here.
std::string* textMember(PellumHandoff& record, std::string_view key) {
    if (key == "install_source")
        return &record.installSource;
    if (key == "setup_app_version")
        return &record.setupAppVersion;
    if (key == "experience")
        return &record.experience;
    if (key == "workplace")
        return &record.workplace;
    if (key == "run_context")
        return &record.runContext;
    if (key == "run_id")
        return &record.runID;
    if (key == "session_id")
        return &record.sessionID;
    return nullptr;
}

// Reads the top-level members as they stream by; nothing below them is kept, so no input,
// however deep, costs more than its known texts.
class HandoffReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    PellumHandoff record;
    bool failed = false;

    // A repeated key fails at once, so eight entries in seen_ mean that each known key came
    // exactly once. Depth 0 means the outer object was closed.
    bool complete() const { return !failed && seen_.size() == kKeys.size() && depth_ == 0; }

    bool null() override { return scalar(Kind::other); }
    bool boolean(bool) override { return scalar(Kind::other); }
    bool number_integer(number_integer_t value) override {
        integer_ = value;
        return scalar(Kind::integer);
    }
    // The parser reports non-negative integers here and negative ones to number_integer, so
    // "format": 1 arrives by this path. A value above the signed 64-bit maximum, such as
    // 9223372036854775808, counts as another kind: it fails as "format" but does no harm in an
    // ignored member.
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return scalar(Kind::other);
        integer_ = static_cast<std::int64_t>(value);
        return scalar(Kind::integer);
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::other); }
    bool string(string_t& value) override {
        // Only the address is kept, which is enough because scalar() uses the text before this
        // callback returns.
        text_ = &value;
        return scalar(Kind::text);
    }
    bool binary(binary_t&) override { return scalar(Kind::other); }
    bool start_object(std::size_t) override {
        if (depth_ == 0 && started_)
            return fail();
        if (depth_ == 0)
            started_ = true;
        else if (depth_ == 1 && !member(Kind::other))
            return false;
        // Raised only after member() has judged the object as the value of a top-level key.
        // Contents then sit at depth 2 or more, where scalar() lets them pass.
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        // Nested names are not stored: in {"x":{"format":2}} key_ stays "x", so the inner "format"
        // is never taken for the record's own.
        if (depth_ == 1)
            key_ = name;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0)
            return fail(); // the top level must be an object
        if (depth_ == 1 && !member(Kind::other))
            return false;
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return fail();
    }

private:
    enum class Kind { integer, text, other };

    bool fail() {
        failed = true;
        // Returning false from a callback makes the parser stop, so the rest of the input is not
        // read.
        return false;
    }
    bool scalar(Kind kind) {
        if (depth_ == 0)
            return fail(); // a bare value, not an object
        if (depth_ > 1)
            return true;
        return member(kind);
    }
    // The value of the member named key_ at the top level.
    bool member(Kind kind) {
        auto known = std::find(kKeys.begin(), kKeys.end(), key_);
        if (known == kKeys.end())
            return true; // other members are ignored
        if (!seen_.insert(std::string(*known)).second)
            return fail(); // a key given twice is not one record
        if (key_ == "format") {
            if (kind != Kind::integer)
                return fail();
            record.format = integer_;
            return true;
        }
        // Here the key is known and is not "format", so textMember returns a real member, and the
        // parser's text can be moved into it instead of copied.
        if (kind != Kind::text)
            return fail();
        *textMember(record, key_) = std::move(*text_);
        return true;
    }

    int depth_ = 0;
    bool started_ = false;
    std::string key_;
    std::int64_t integer_ = 0;
    string_t* text_ = nullptr;
    std::set<std::string> seen_;
};

} // namespace

PellumHandoff PellumHandoff::make(const RunFacts& facts) {
    PellumHandoff record;
    record.format = 1;
    record.installSource = facts.appID;
    record.setupAppVersion = facts.appVersion;
    // A skipped question wins even when a bucket is also present.
    record.experience =
        facts.experienceSkipped ? "skipped" : facts.experienceBucket.value_or("not-asked");
    record.workplace = facts.workplaceBucket.value_or("not-asked");
    record.runContext = facts.runContext;
    record.runID = lowercased(facts.runID);
    record.sessionID = lowercased(facts.sessionID);
    return record;
}

std::string PellumHandoff::encode() const {
    // nlohmann's objects keep their keys sorted, so the dump is in ascending key order.
    nlohmann::json object = nlohmann::json::object();
    object["format"] = format;
    object["install_source"] = installSource;
    object["setup_app_version"] = setupAppVersion;
    object["experience"] = experience;
    object["workplace"] = workplace;
    object["run_context"] = runContext;
    object["run_id"] = runID;
    object["session_id"] = sessionID;
    // Assigning the strings does not check them; dump() does, and throws on invalid UTF-8. The
    // library's exception is replaced here so that callers need to know only PlatformError.
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        throw PlatformError(EILSEQ, "The hand-off record holds text that isn\u2019t valid UTF-8.");
    }
}

std::optional<std::string> PellumHandoff::encoded() const {
    try {
        return encode();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PellumHandoff> PellumHandoff::decode(std::string_view json) {
    HandoffReader reader;
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(json.begin(), json.end(), &reader);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Both tests are needed: {"format":1} is well-formed JSON and parses, but the reader has then
    // seen one key of eight.
    if (!parsed || !reader.complete())
        return std::nullopt;
    return reader.record;
}

std::filesystem::path PellumHandoff::fileLocation(const FileSystemOperating& fs) {
    return fs.homeDirectory() / "Library" / "Application Support" / "Pellum" / "setup-handoff.json";
}

bool PellumHandoff::write(FileSystemOperating& fs) const {
    const auto bytes = encoded();
    // An encoding of 4095 bytes is still written, one of 4096 is not.
    if (!bytes || bytes->empty() || bytes->size() >= maximumFileSize)
        return false;
    try {
        // Finding the home folder, creating the folder and writing all sit inside the try, so a
        // failure in any of them comes back as false. The folder comes first because the file is
        // written into it.
        const auto location = fileLocation(fs);
        fs.createDirectory(location.parent_path(), true);
        fs.writeString(*bytes, location, true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qrvn
