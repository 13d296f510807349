#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One JSON value tree read by JsonPath ("['0'].Code", "sdltgd[0].sdltgd[3].gdmc").
// Texts in and out are GBK; failures read as empty text, 0 or false. Readers only: the
// legacy profile never writes a document.
class JsonDocument {
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // False for a text that is not JSON, which leaves the document without a value.
    bool Load(const std::string& text);
    // A string or a number as text; an object or an array as compact JSON.
    std::string GetText(const std::string& path) const;
    // The members of an object or the elements of an array; 0 for anything else.
    int ElementCount(const std::string& path = {}) const;
    // False for a missing value and for null.
    bool HasMember(const std::string& path) const;
    // An object's member names in document order, or an array's indices ("0", "1", …).
    int MemberNames(const std::string& path, std::vector<std::string>& names) const;

    // Deeper nesting than this reads as a text that is not JSON.
    static constexpr int kMaxDepth = 256;
    // A longer text reads as one that is not JSON: the tree costs about twenty times its text.
    static constexpr size_t kMaxTextBytes = 16u * 1024u * 1024u;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
