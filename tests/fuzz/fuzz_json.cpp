// JsonDocument Load over arbitrary text, then every read the collectors make and the reads at
// a path taken from the input. The first line of the input is the path, the rest the JSON
// text (GBK, as Utf8ToGbk hands responses over).
#include <cstddef>
#include <cstdint>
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
    std::vector<std::string> names;
    const int count = document.MemberNames(path, names);
    FUZZ_CHECK(count == static_cast<int>(names.size()));
    FUZZ_CHECK(document.ElementCount(path) == count);
    // No value reads as empty text and no elements everywhere.
    if (!document.HasMember(path)) {
        FUZZ_CHECK(text.empty());
        FUZZ_CHECK(count == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string path = newline == std::string::npos ? std::string() : input.substr(0, newline);
    const std::string text = newline == std::string::npos ? input : input.substr(newline + 1);

    JsonDocument document;
    const bool loaded = document.Load(text);
    FUZZ_CHECK(loaded == document.HasMember(""));
    ReadAsCollectors(document);
    ReadAtPath(document, path);

    // An object or array's text form reads back as the same tree. One round may fold
    // characters GBK lacks into '?' (merging member names) and infinities into null; a second
    // changes nothing.
    const std::string form = document.GetText("");
    if (!form.empty() && (form.front() == '{' || form.front() == '[')) {
        JsonDocument again;
        again.Load(form);
        const std::string once = again.GetText("");
        JsonDocument twice;
        twice.Load(once);
        FUZZ_CHECK(twice.GetText("") == once);
    }
    return 0;
}
