// JsonDocument Load over arbitrary text, then every read the collectors make, a read at a
// path taken from the input, and the writes at that path. The first line of the input is the
// path, the rest the JSON text (GBK, as Utf8ToGbk hands responses over).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "sources/legacy/json_document.h"

namespace {

// What the data-API walk and the F10 collectors read.
void ReadAsCollectors(const JsonDocument& document) {
    std::vector<std::string> names;
    const int count = document.MemberNames({}, names);
    FUZZ_CHECK(count == static_cast<int>(names.size()));
    FUZZ_CHECK(count == document.ElementCount());
    int walked = 0;
    for (const std::string& name : names) {
        if (++walked > 64) break;  // enough to reach every shape of record
        const std::string record = "['" + name + "']";
        for (const char* field : {".Code", ".TotalScore", ".JGCYD", ".JGCYDType", ".ZLCB", ".ZLCB20R", ".ZLCB60R"})
            document.GetText(record + field);
    }
    document.GetText("['0'].Code");
    const int holders = document.ElementCount("sdltgd[0].sdltgd");
    FUZZ_CHECK(holders >= 0);
    for (int i = 0; i < holders && i < 16; ++i) {
        const std::string holder = "sdltgd[0].sdltgd[" + std::to_string(i) + "]";
        for (const char* field : {".gdmc", ".cgs", ".zj", ".bdbl", ".zltgbcgbl"}) document.GetText(holder + field);
    }
    document.GetText("sdltgd[0].sdltgd[3].gdmc");
    for (const char* path :
         {"xsjj[0].jjsl", "xsjj[0].jjsj", "xsjj[0].gplx", "xsjj[0].jjgzltgbbl", "zlcc[0].ccjs", "zlcc[0].ccgs",
          "zlcc[0].zltgbl", "zlcc[0].zltgbbl", "gdrs[0].gdrs", "gdrs[0].rjltg", "gdrs[0].gj", "gdrs[0].cmjzd"})
        document.GetText(path);
}

void ReadAtPath(const JsonDocument& document, const std::string& path) {
    const std::string text = document.GetText(path);
    const std::string json = document.GetText(path, true);
    const int type = document.TypeOf(path);
    FUZZ_CHECK(type == 0 || type == 2 || type == 4 || type == 5 || type == 6 || type == -1);
    // No value reads as empty text and 0 everywhere.
    if (json.empty()) {
        FUZZ_CHECK(text.empty());
        FUZZ_CHECK(document.ElementCount(path) == 0);
        FUZZ_CHECK(!document.HasMember(path));
    }
    document.GetNumber(path);
    std::vector<std::string> names;
    FUZZ_CHECK(document.MemberNames(path, names) == static_cast<int>(names.size()));
    FUZZ_CHECK(document.ElementCount(path) == (type == 4 || type == 5 ? static_cast<int>(names.size()) : 0));
    // A copy of a value holds what the value held.
    const std::unique_ptr<JsonDocument> copy = document.GetDocument(path);
    if (!json.empty()) FUZZ_CHECK(copy->ToText() == json);
    document.GetElement(0, path);
    document.GetElementDocument(0, path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string path = newline == std::string::npos ? std::string() : input.substr(0, newline);
    const std::string text = newline == std::string::npos ? input : input.substr(newline + 1);

    JsonDocument document;
    const bool loaded = document.Load(text);
    FUZZ_CHECK(loaded == (document.TypeOf() != 0));
    ReadAsCollectors(document);
    ReadAtPath(document, path);

    // The text form reads back as the same tree. One round may fold characters GBK lacks
    // into '?' (merging member names) and infinities into null; a second changes nothing.
    JsonDocument again;
    again.Load(document.ToText());
    const std::string once = again.ToText();
    JsonDocument twice;
    twice.Load(once);
    FUZZ_CHECK(twice.ToText() == once);

    // Writes at the path leave a document that still reads and prints.
    document.SetMember(path, text.substr(0, 64), (size & 1) != 0);
    document.SetNumber(path, static_cast<double>(size) / 7.0);
    document.Append("x", path);
    document.DeleteMember(path);
    document.SetElement(0, "y");
    document.RemoveElement(0);
    ReadAsCollectors(document);
    JsonDocument reread;
    reread.Load(document.ToText());
    return 0;
}
