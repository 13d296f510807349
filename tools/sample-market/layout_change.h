#pragma once

#include <string>
#include <vector>

// A site that rolls out a new layout: the pages and report rows of some stocks come in it, the
// others as before. Each kind changes as a real redesign would: the THS company page renames its
// main-business caption (the page still reads as a company's details), the concept page renames
// its sections and classes, the legacy company page its details box and value tags, the
// datacenter and F10 research rows rename a field every reader needs.
class LayoutChange {
public:
    LayoutChange() = default;
    // A `share` of the stocks (chosen by code and seed, the same on every day) and every one of
    // `codes`; the stocks of `emptied` keep the layout but now state nothing (no main business,
    // no concepts), as a company that lost them would.
    LayoutChange(double share, std::vector<std::string> codes, unsigned long long seed,
                 std::vector<std::string> emptied = {});

    bool any() const { return m_share > 0 || !m_codes.empty(); }
    bool changed(const std::string& code) const;
    bool emptied(const std::string& code) const;

    // Each takes a page or answer as served (THS pages in their charset, JSON in UTF-8).
    static std::string currentCompanyPage(std::string page);
    static std::string currentConceptPage(std::string page);
    static std::string legacyCompanyPage(std::string page);
    static std::string legacyConceptPage(std::string page);
    static std::string shareholderResearch(const std::string& document);
    // The rows of a datacenter answer whose stocks are changed.
    std::string datacenterAnswer(const std::string& answer) const;

private:
    double m_share = 0;
    std::vector<std::string> m_codes;
    unsigned long long m_seed = 0;
    std::vector<std::string> m_emptied;
};
