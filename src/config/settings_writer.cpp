/*
 * Edits a settings file by changing as few of its lines as it can, so comments, order, spacing and
 * line ends survive. The new values are checked first with the reader's own rules, then the text
 * is split into lines, each change is placed, and the joined result is parsed again before it
 * counts as good. Writing to disk wraps that text step: an existing file is edited, a missing one
 * gets a fresh text, and nothing is written when the text comes out the same.
 */
#include "config/settings_writer.h"

#include <filesystem>
#include <system_error>

#include "config/settings.h"
#include "platform/atomic_file_writer.h"
#include "platform/read_file.h"
#include "platform/utf8_path.h"
#include "web/gbk_codec.h"

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n" or empty (the last line without one)
};

// Text plus end of each line, joined again, gives back the input byte for byte, even with mixed
// line ends. "a\r\nb" becomes {"a", "\r\n"} and {"b", ""}; a final newline adds no empty line
// after it.
std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        if (newline == std::string_view::npos) {
            lines.push_back({std::string(text), {}});
            break;
        }
        std::string_view body = text.substr(0, newline);
        std::string end = "\n";
        if (body.ends_with('\r')) {
            body.remove_suffix(1);
            end = "\r\n";
        }
        lines.push_back({std::string(body), end});
        text.remove_prefix(newline + 1);
    }
    return lines;
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

std::string_view TrimBlanks(std::string_view text) {
    text = SkipBlanks(text);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Whether `text` (a line without its leading blanks) spells `key` followed by "=", blanks allowed
// between. Keys are ASCII, and GBK's second bytes never fall on "=", so GBK lines read the same.
bool NamesKey(std::string_view text, std::string_view key) {
    const size_t equals = text.find('=');
    return equals != std::string_view::npos && TrimBlanks(text.substr(0, equals)) == key;
}

// The part of a line to look at: without the mark on the first line, without leading blanks.
std::string_view Body(const Line& line, bool first) {
    // The result is a view into the line's own text, so it holds only until that line is changed
    // or the vector grows.
    std::string_view body = line.text;
    if (first && body.starts_with(kMark)) body.remove_prefix(kMark.size());
    return SkipBlanks(body);
}

bool IsActiveLineOf(std::string_view body, std::string_view key) {
    // These are the lines the reader skips, so a key inside one of them is never taken for a
    // setting in force.
    if (body.empty() || body.front() == '#' || body.front() == ';' || body.front() == '[') return false;
    return NamesKey(body, key);
}

// Finds a switched-off setting such as "#; ChangeDays=7". Prose with "=" in it matches only if the
// words before the first "=" are exactly the key.
bool IsCommentedLineOf(std::string_view body, std::string_view key) {
    if (body.empty() || (body.front() != '#' && body.front() != ';')) return false;
    while (!body.empty() && (body.front() == '#' || body.front() == ';')) body.remove_prefix(1);
    return NamesKey(SkipBlanks(body), key);
}

std::string DefaultLineEnd() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

// Every value as the reader would take it, with the reader's message when it would not.
Expected<void> CheckValues(const std::vector<SettingChange>& changes) {
    // The probe starts from the defaults and gathers the changes in order, so the series numbers
    // are tested against category 9's as set so far. A clash with a value that stands only in the
    // file shows up later, when the edited text is parsed.
    Settings probe;
    for (const SettingChange& change : changes) {
        if (const Expected<void> applied = ApplySetting(probe, change.key, change.value); !applied) return applied;
    }
    return {};
}

}  // namespace

Expected<std::string> ChangeSettingsText(std::string_view fileText, const std::vector<SettingChange>& changes) {
    if (const Expected<void> checked = CheckValues(changes); !checked) return checked.error();
    const bool gbk = !IsUtf8Text(fileText);
    std::vector<Line> lines = SplitLines(fileText);
    // Added lines follow the first line's ending; an empty text, or a single line without an end,
    // gets the platform's.
    const std::string lineEnd = lines.empty() || lines.front().end.empty() ? DefaultLineEnd() : lines.front().end;

    for (const SettingChange& change : changes) {
        std::string value = change.value;
        if (gbk) {
            value = Utf8ToGbk(change.value);
            // Converting back and comparing catches a character GBK can't hold before it is saved
            // as something else.
            if (GbkToUtf8(value) != change.value) {
                return Error{ErrorKind::Setting,
                             "设置项 " + change.key + " 的值含有 GBK 编码的设置文件无法保存的字符：" + change.value};
            }
        }
        std::optional<size_t> active;
        std::optional<size_t> commented;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string_view body = Body(lines[i], i == 0);
            // The last match wins because the reader applies lines from top to bottom: with
            // ChangeDays set twice, changing the first would have no effect.
            if (IsActiveLineOf(body, change.key)) active = i;
            if (IsCommentedLineOf(body, change.key)) commented = i;
        }
        if (active) {
            Line& line = lines[*active];
            // Searched in the whole line, not the body, so the offset also counts a mark and
            // leading blanks, which stay in place.
            const size_t equals = line.text.find('=');
            size_t valueStart = equals + 1;
            while (valueStart < line.text.size() && (line.text[valueStart] == ' ' || line.text[valueStart] == '\t'))
                ++valueStart;
            // "ChangeDays = 7" set to 10 becomes "ChangeDays = 10": the blanks around "=" stay,
            // the rest of the line is replaced.
            line.text = line.text.substr(0, valueStart) + value;
            continue;
        }
        // A new line goes right below the last commented-out form of its key, else at the end of
        // the file.
        const size_t at = commented ? *commented + 1 : lines.size();
        // Without this, a last line lacking its line end would run together with the new one.
        if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = lineEnd;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{change.key + "=" + value, lineEnd});
    }

    std::string result;
    result.reserve(fileText.size() + 64 * changes.size());
    for (const Line& line : lines) result += line.text + line.end;
    // What the CLI will read must still read: a file that did not parse is not made worse quietly.
    if (const SettingsResult reread = ParseSettings(gbk ? GbkToUtf8(result) : result); !reread)
        return Error{ErrorKind::Refused, reread.error().message};
    return result;
}

Expected<std::string> NewSettingsText(const std::vector<SettingChange>& changes) {
    if (const Expected<void> checked = CheckValues(changes); !checked) return checked.error();
    const std::string end = DefaultLineEnd();
#ifdef _WIN32
    std::string text(kMark);
#else
    std::string text;
#endif
    text += "; Haldrun 设置文件：每行一项，键=值；以 # 或 ; 开头的行是注释。" + end;
    for (const SettingChange& change : changes) text += change.key + "=" + change.value + end;
    return text;
}

std::string SettingsFileToWrite(const std::string& loadedPath) {
    if (!loadedPath.empty()) return loadedPath;
    return UserSettingsFile().value_or(std::string{});
}

Expected<void> WriteSettings(const std::string& file, const std::vector<SettingChange>& changes) {
    namespace fs = std::filesystem;
    const fs::path path = PathFromUtf8(file);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return Error{ErrorKind::File, "无法写入设置文件 " + DisplayPath(path)};
    const bool exists = fs::exists(path, ec);
    std::optional<std::string> old;
    if (exists) {
        Expected<std::string> read = ReadWholeFile(path);
        if (!read) return Error{ErrorKind::File, "无法读取设置文件 " + DisplayPath(path)};
        old = std::move(*read);
    }
    // A file that exists but is empty is still edited, so it gets no heading comment.
    Expected<std::string> text = old ? ChangeSettingsText(*old, changes) : NewSettingsText(changes);
    if (!text) {
        // Only the second parse gives this kind, and its message starts with a line number, so the
        // file is named in front.
        if (text.error().kind == ErrorKind::Refused)
            return Error{ErrorKind::Refused, "设置文件 " + DisplayPath(path) + " " + text.error().message};
        return text.error();
    }
    if (old && *old == *text) return {};
    if (!path.parent_path().empty() && !fs::is_directory(path.parent_path(), ec)) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return Error{ErrorKind::File, "无法创建文件夹 " + DisplayPath(path.parent_path())};
    }
    AtomicFileWriter writer(path);
    writer.write(*text);
    if (const Expected<void> committed = writer.commit(); !committed) {
        return Error{ErrorKind::File, "无法写入设置文件 " + DisplayPath(path) + "：" + committed.error().message};
    }
    return {};
}

Expected<void> RememberTdxMergeAfterRun(const std::string& loadedPath, bool merge) {
    const std::string file = SettingsFileToWrite(loadedPath);
    if (file.empty()) return Error{ErrorKind::File, "无法确定设置文件的位置（没有用户设置文件夹）"};
    return WriteSettings(file, {{"TdxMergeAfterRun", merge ? "1" : "0"}});
}
