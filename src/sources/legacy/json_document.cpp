/*
 * Turns GBK JSON text into a value tree and answers reads by path from it. Load converts the text
 * to UTF-8 and has TreeBuilder assemble the tree from parser events; the tree stays in UTF-8 and
 * results go back to GBK as they leave. A read passes its path to Impl::find, where StepReader
 * cuts it into steps and takeStep follows them one node at a time; plainText or jsonText then
 * forms the text. The depth cap kept while building is what bounds the recursion of teardown and
 * writeJson.
 */
#include "sources/legacy/json_document.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

#include "web/gbk_codec.h"
#include "web/text_number.h"

using Json = nlohmann::ordered_json;

namespace {

// Significant digits of a number's text form, by the form of the path that reached it.
constexpr int kDigitsAfterName = 13;
constexpr int kDigitsAfterSubscript = 15;
// Exclusive bound on both sides of zero: 9999999999999 is still written digit for digit,
// 10000000000000 is not.
constexpr std::int64_t kExactWhole = 10'000'000'000'000;

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A non-negative decimal integer without leading zeros, as array indices are spelled.
bool canonicalIndex(std::string_view text, size_t& index) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    // Both tests are needed: from_chars stops at the first non-digit without an error, so "12a"
    // yields 12 with `end` short of the text's end, while a number too large for size_t reports an
    // error.
    return error == std::errc() && end == text.data() + text.size();
}

// Bytes from 0x80 up count as name characters, so a multi-byte UTF-8 name stays in one step. A
// name holding other characters, such as "a-b", is malformed in dotted form and has to be written
// as ['a-b'].
bool isNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

// One step of a JsonPath. `text` is the name or key; for a subscript it is the decimal
// text of n, which is also the member name the subscript selects in an object.
struct StepView {
    // Views either the path itself or the reader's unescape buffer, so it is good only until the
    // next call of next().
    std::string_view text;
    size_t index = 0;
    bool hasIndex = false;  // a subscript, or a name or key that spells an array index
};

// Reads a UTF-8 path step by step without building it (reads by path are the hot loop of
// the data-API collector).
class StepReader {
public:
    explicit StepReader(std::string_view utf8) : m_path(utf8) {}

    // The next step; false at the end of the path or where it is malformed (see valid()).
    bool next(StepView& step) {
        const size_t n = m_path.size();
        size_t& i = m_pos;
        if (i >= n || !m_valid) return false;
        auto skipSpaces = [&] {
            while (i < n && m_path[i] == ' ') ++i;
        };
        step = StepView{};
        if (m_path[i] == '[') {
            ++i;
            skipSpaces();
            if (i < n && (m_path[i] == '\'' || m_path[i] == '"')) {
                const char quote = m_path[i++];
                const size_t from = i;
                bool escaped = false;
                // A backslash takes the following character with it, so an escaped quote does not
                // end the key. Running out of text before the closing quote makes the path
                // malformed.
                while (i < n && m_path[i] != quote) {
                    if (m_path[i] == '\\' && i + 1 < n) {
                        escaped = true;
                        ++i;
                    }
                    ++i;
                }
                if (i >= n) return fail();
                const std::string_view raw = m_path.substr(from, i - from);
                ++i;
                step.text = escaped ? unescape(raw) : raw;
                // Lets a quoted key address an array as well: MemberNames gives an array's indices
                // as "0", "1", and a caller that builds "['0']" from them reaches element 0. A key
                // such as '07' has no index and can match only an object's member.
                step.hasIndex = canonicalIndex(step.text, step.index);
            } else {
                const size_t from = i;
                while (i < n && m_path[i] >= '0' && m_path[i] <= '9') ++i;
                std::string_view digits = m_path.substr(from, i - from);
                if (digits.empty()) return fail();
                auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), step.index);
                // A subscript too large for size_t makes the whole path malformed instead of
                // wrapping to some other element.
                if (error != std::errc()) return fail();
                while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
                // Leading zeros are gone by now, so [007] selects element 7 of an array and the
                // member "7" of an object.
                step.text = digits;
                step.hasIndex = true;
            }
            skipSpaces();
            if (i >= n || m_path[i] != ']') return fail();
            ++i;
        } else {
            // The dot separates a name from the step before it, so the first name has none and a
            // subscript needs none. A dot with no name after it, as in "a.", fails below on the
            // empty text.
            if (!m_first) {
                if (m_path[i] != '.') return fail();
                ++i;
            }
            const size_t from = i;
            while (i < n && isNameChar(static_cast<unsigned char>(m_path[i]))) ++i;
            step.text = m_path.substr(from, i - from);
            if (step.text.empty()) return fail();
            step.hasIndex = canonicalIndex(step.text, step.index);
        }
        m_first = false;
        return true;
    }

    bool valid() const { return m_valid; }

private:
    // The failure sticks: every later next() returns false too, and valid() lets the caller tell a
    // malformed path from one that was read to its end.
    bool fail() {
        m_valid = false;
        return false;
    }

    // Drops each backslash and keeps the character after it as it is, so \' gives ' and \n gives a
    // plain n. The next escaped key overwrites the buffer behind the returned view.
    std::string_view unescape(std::string_view raw) {
        m_unescaped.clear();
        for (size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '\\' && k + 1 < raw.size()) ++k;
            m_unescaped += raw[k];
        }
        return m_unescaped;
    }

    std::string_view m_path;
    size_t m_pos = 0;
    bool m_first = true;
    bool m_valid = true;
    std::string m_unescaped;
};

// GBK trail bytes may equal "[", "]" or "\", so a path is read as UTF-8.
template <class Visit>
auto withUtf8Path(std::string_view gbkPath, Visit visit) {
    // An ASCII path has the same bytes in both encodings and needs no copy. Otherwise the
    // converted string dies on return, so `visit` must not hand back a view into it.
    if (isAscii(gbkPath)) return visit(gbkPath);
    const std::string utf8 = GbkToUtf8(gbkPath);
    return visit(std::string_view(utf8));
}

// A linear search in document order. Names are unique within an object because TreeBuilder merges
// repeats, so the first match is the only one.
const Json* findMember(const Json& object, std::string_view name) {
    for (const auto& member : object.get_ref<const Json::object_t&>())
        if (member.first == name) return &member.second;
    return nullptr;
}

template <class J>
J* takeStep(J& node, const StepView& step) {
    // Objects go by the text of the step and arrays by its index. A string, number, boolean or
    // null has no children, so a path that goes on past one finds nothing.
    if (node.is_object()) return findMember(node, step.text);
    if (node.is_array() && step.hasIndex && step.index < node.size()) return &node[step.index];
    return nullptr;
}

// The value at a UTF-8 path; the empty path is the root.
template <class J>
J* walkPath(J& root, std::string_view utf8) {
    StepReader reader(utf8);
    StepView step;
    J* node = &root;
    while (reader.next(step)) {
        node = takeStep(*node, step);
        if (!node) return nullptr;
    }
    // The loop also ends at a malformed step, where `node` is merely the last value reached: "a."
    // must give nothing, not the value of a.
    return reader.valid() ? node : nullptr;
}

// Builds the tree from nlohmann's SAX events. Nesting deeper than the cap stops the parse,
// so no recursive step over the tree (copy, text form, teardown) can run deep. Members
// gather in per-depth buffers that keep their capacity, so each object is allocated once.
class TreeBuilder {
public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return add(Json()); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const string_t&) { return add(Json(value)); }
    bool string(string_t& value) { return add(Json(value)); }
    // JSON text never raises this event; it belongs to the binary formats.
    bool binary(binary_t&) { return false; }
    bool key(string_t& name) {
        // The name waits here until its value is complete. Containers inside that value use deeper
        // frames, so they cannot overwrite it.
        m_frames[m_depth - 1].key = name;
        return true;
    }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() {
        Frame& frame = m_frames[m_depth - 1];
        Json object(Json::value_t::object);
        // Appending to the underlying vector skips the search for an equal key that ordered_map's
        // own insertion makes for each member. This is sound only because add() has already merged
        // repeated names.
        auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
        members.reserve(frame.members.size());
        for (auto& member : frame.members) members.emplace_back(std::move(member.first), std::move(member.second));
        frame.members.clear();
        frame.index.clear();
        frame.seen = 0;
        // The depth must drop before add(), so that the finished object goes to its parent, or
        // becomes the root when no container is left open.
        --m_depth;
        return add(std::move(object));
    }
    bool end_array() {
        Frame& frame = m_frames[m_depth - 1];
        Json array(Json::value_t::array);
        auto& elements = array.get_ref<Json::array_t&>();
        elements.reserve(frame.elements.size());
        for (Json& element : frame.elements) elements.push_back(std::move(element));
        frame.elements.clear();
        --m_depth;
        return add(std::move(array));
    }
    // Returning false makes sax_parse report failure instead of throwing.
    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

    Json& root() { return m_root; }

private:
    // Beyond this many members a name index keeps duplicate checks linear overall.
    static constexpr size_t kIndexFrom = 32;

    // Working storage for the container open at one depth, reused by the next one at that depth.
    // The end events empty what they used, so open() has only the flag and the filter to set.
    struct Frame {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> elements;
        std::unordered_map<std::string, size_t> index;
        uint64_t seen = 0;  // a filter of the member names so far
    };

    bool open(bool object) {
        // Up to 256 containers may be open at once; the 257th returns false, which ends the parse.
        // Adding a frame may move the others, so no Frame reference may be held across this call.
        if (m_depth >= static_cast<size_t>(JsonDocument::kMaxDepth)) return false;
        if (m_frames.size() <= m_depth) m_frames.emplace_back();
        m_frames[m_depth].seen = 0;
        m_frames[m_depth++].object = object;
        return true;
    }

    // Puts a finished value where it belongs: the root when nothing is open, the end of an open
    // array, or the member of an open object named by the last key().
    bool add(Json value) {
        if (m_depth == 0) {
            m_root = std::move(value);
            return true;
        }
        Frame& frame = m_frames[m_depth - 1];
        if (!frame.object) {
            frame.elements.push_back(std::move(value));
            return true;
        }
        // A repeated name keeps its first place and takes the last value, as JSON.parse does.
        if (frame.members.size() < kIndexFrom) {
            const size_t last = frame.key.empty() ? 0u : static_cast<unsigned char>(frame.key.back());
            // Equal names always give the same bit, so a clear bit proves the name new and saves
            // the scan. A set bit proves nothing: "Code" and "Name" both give 4 * 31 + 101 = 225,
            // and 225 & 63 = 33, so the second is compared with the members so far and then added.
            const uint64_t bit = uint64_t{1} << ((frame.key.size() * 31 + last) & 63);
            if (frame.seen & bit) {
                for (auto& member : frame.members) {
                    if (member.first == frame.key) {
                        member.second = std::move(value);
                        return true;
                    }
                }
            }
            frame.seen |= bit;
        } else {
            if (frame.index.empty())
                for (size_t k = 0; k < frame.members.size(); ++k) frame.index.emplace(frame.members[k].first, k);
            // Maps the name to the position the member is about to take, and so must run before
            // the append below. Positions stay right when the vector grows, where pointers would
            // not.
            auto [at, added] = frame.index.emplace(frame.key, frame.members.size());
            if (!added) {
                frame.members[at->second].second = std::move(value);
                return true;
            }
        }
        frame.members.emplace_back(std::move(frame.key), std::move(value));
        return true;
    }

    std::vector<Frame> m_frames;
    size_t m_depth = 0;
    Json m_root;
};

// nlohmann destroys a container through a heap stack of its children; emptying the tree
// from the leaves up lets every container go without one.
void teardown(Json& value, int depth = 0) {
    // The builder's cap keeps parsed trees within this limit: containers lie at depths 0 to 255
    // and the innermost values at 256.
    if (depth > JsonDocument::kMaxDepth) return;  // nlohmann's own destruction takes the rest
    if (value.is_array()) {
        auto& elements = value.get_ref<Json::array_t&>();
        for (Json& element : elements) teardown(element, depth + 1);
        elements.clear();
    } else if (value.is_object()) {
        auto& members = static_cast<Json::object_t::Container&>(value.get_ref<Json::object_t&>());
        for (auto& member : members) teardown(member.second, depth + 1);
        members.clear();
    }
}

bool parseJson(std::string_view gbk, Json& out) {
    // Measured on the GBK text before conversion, so a refused text costs no allocation.
    if (gbk.size() > JsonDocument::kMaxTextBytes) return false;
    const std::string utf8 = GbkToUtf8(gbk);
    try {
        TreeBuilder builder;
        // By default sax_parse wants the whole input to be one value, so text left over after it
        // fails the load. `out` is assigned only on success.
        if (!Json::sax_parse(utf8.data(), utf8.data() + utf8.size(), &builder)) return false;
        out = std::move(builder.root());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void writeString(const std::string& text, std::string& out) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Compact JSON as ECMAScript's JSON.stringify writes it (nlohmann would write 80.0 for 80).
void writeJson(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& member : value.get_ref<const Json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                writeString(member.first, out);
                out += ':';
                writeJson(member.second, out);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& element : value) {
                if (!first) out += ',';
                first = false;
                writeJson(element, out);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            writeString(value.get_ref<const std::string&>(), out);
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float: {
            double number = value.get<double>();
            // JSON has no spelling for infinity or NaN.
            out += std::isfinite(number) ? ShortestText(number) : "null";
            break;
        }
        default:
            out += "null";
            break;
    }
}

std::string jsonText(const Json* value) {
    if (!value) return {};
    std::string utf8;
    writeJson(*value, utf8);
    return Utf8ToGbk(utf8);
}

// Strings come out bare, without quotes or escapes, and both a missing value and null give empty
// text. `digits` applies only to a number read directly; numbers inside an object or array are
// written by writeJson.
std::string plainText(const Json* value, int digits) {
    if (!value || value->is_null()) return {};
    if (value->is_string()) {
        return Utf8ToGbk(value->get_ref<const std::string&>());
    }
    // Whole numbers of up to 13 digits keep every digit in either form.
    if (value->is_number_unsigned()) {
        // Unsigned values are tested first because is_number_integer() is true for them as well.
        // Read as signed, 18446744073709551615 would become -1 and pass the range check below.
        const auto whole = value->get<std::uint64_t>();
        if (whole < static_cast<std::uint64_t>(kExactWhole)) return std::to_string(whole);
    } else if (value->is_number_integer()) {
        const auto whole = value->get<std::int64_t>();
        if (whole > -kExactWhole && whole < kExactWhole) return std::to_string(whole);
    }
    if (value->is_number()) return SignificantText(value->get<double>(), digits);
    if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
    return jsonText(value);
}

}  // namespace

struct JsonDocument::Impl {
    // Before the first Load the root is an empty object, not null, so the empty path reads as "{}"
    // with no elements.
    Json root = Json::object();

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() { teardown(root); }

    // The pointer leads into the tree and is void after the next Load, so the public methods
    // return copies.
    const Json* find(const std::string& path) const {
        if (path.empty()) return &root;
        return withUtf8Path(path, [this](std::string_view utf8) { return walkPath(root, utf8); });
    }
};

JsonDocument::JsonDocument() : m_impl(std::make_unique<Impl>()) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
JsonDocument::~JsonDocument() = default;

bool JsonDocument::Load(const std::string& text) {
    teardown(m_impl->root);
    // The old tree goes before the new text is parsed, so after a failed load every path reads as
    // missing rather than giving earlier values.
    m_impl->root = nullptr;
    Json parsed;
    if (parseJson(text, parsed)) m_impl->root = std::move(parsed);
    // The text "null" is valid JSON but leaves no value to read, so it counts as a failed load
    // too.
    return !m_impl->root.is_null();
}

std::string JsonDocument::GetText(const std::string& path) const {
    const Json* value = m_impl->find(path);
    // The first character of the whole path decides, not its last step: "['0'].Code" gets 15
    // digits, "sdltgd[0].gdmc" gets 13.
    const bool subscriptFirst = !path.empty() && path.front() == '[';
    return plainText(value, subscriptFirst ? kDigitsAfterSubscript : kDigitsAfterName);
}

int JsonDocument::ElementCount(const std::string& path) const {
    const Json* value = m_impl->find(path);
    if (!value || !(value->is_array() || value->is_object())) return 0;
    // The cast cannot overflow: the text limit of 16 MiB keeps the number of elements far below
    // the range of int.
    return static_cast<int>(value->size());
}

bool JsonDocument::HasMember(const std::string& path) const {
    const Json* value = m_impl->find(path);
    return value && !value->is_null();
}

int JsonDocument::MemberNames(const std::string& path, std::vector<std::string>& names) const {
    // Cleared before the lookup, so a path that finds nothing leaves no names from an earlier
    // call.
    names.clear();
    const Json* value = m_impl->find(path);
    if (!value) return 0;
    if (value->is_object()) {
        for (const auto& member : value->get_ref<const Json::object_t&>()) names.push_back(Utf8ToGbk(member.first));
    } else if (value->is_array()) {
        names.reserve(value->size());
        for (size_t i = 0; i < value->size(); ++i) names.push_back(std::to_string(i));
    }
    return static_cast<int>(names.size());
}
