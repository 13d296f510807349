#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One JSON value tree read by JsonPath ("['0'].Code", "sdltgd[0].sdltgd[3].gdmc").
// Texts in and out are GBK; failures read as empty text, 0 or false.
class JsonDocument {
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    bool Load(const std::string& text);
    std::string ToText() const;
    void SetMember(const std::string& path, const std::string& value, bool asJson = false);
    void SetMemberJson(const std::string& path, const std::string& json);
    void SetNumber(const std::string& path, double number);
    double GetNumber(const std::string& path) const;
    std::string GetMemberJson(const std::string& path) const;
    std::string GetText(const std::string& path, bool asJson = false) const;
    std::unique_ptr<JsonDocument> GetDocument(const std::string& path) const;
    int ElementCount(const std::string& path = {}) const;
    void Append(const std::string& value, const std::string& path = {}, bool asJson = false);
    std::unique_ptr<JsonDocument> GetElementDocument(int index, const std::string& path = {}) const;
    std::string GetElement(int index, const std::string& path = {}, bool asJson = false) const;
    void SetElement(int index, const std::string& value, bool asJson = false);
    void RemoveElement(int index);
    void DeleteMember(const std::string& path);
    void Reset(int kind);
    void SetRoot(const std::string& value, bool asJson = false);
    bool HasMember(const std::string& path) const;
    int MemberNames(const std::string& path, std::vector<std::string>& names) const;
    int TypeOf(const std::string& path = {}) const;
    void Clear();

    // Deeper nesting than this reads as a text that is not JSON.
    static constexpr int kMaxDepth = 256;
    // A longer text reads as one that is not JSON: the tree costs about twenty times its text.
    static constexpr size_t kMaxTextBytes = 16u * 1024u * 1024u;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
