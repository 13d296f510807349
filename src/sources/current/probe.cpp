#include "sources/current/probe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <system_error>

#include "platform/utf8_path.h"
#include "sources/beijing_today.h"
#include "sources/current/answer_cause.h"
#include "sources/current/eastmoney_client.h"
#include "sources/current/paced_get.h"
#include "sources/current/periods.h"
#include "sources/current/reports.h"
#include "sources/current/ths_pages.h"
#include "sources/value_kind.h"
#include "web/printable_text.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kMaxSavedBytes = 1024u * 1024u;
constexpr const char* kProbeCode = "600000";

// The fields of `fields` the first row lacks, comma separated.
std::string MissingFields(const Json& first, const std::vector<std::string>& fields) {
    std::string missing;
    for (const std::string& field : fields) {
        if (!first.is_object() || !first.contains(field)) missing += (missing.empty() ? "" : ", ") + field;
    }
    return missing;
}

// The outcome of an answer that came, judged by `read` once the site said ok.
void Judge(ProbeLine& line, const Verdict& verdict, const std::function<std::string()>& read) {
    if (verdict.cause != Cause::Ok) {
        line.outcome = std::string(CauseName(verdict.cause)) + " (" + verdict.detail + ")";
        return;
    }
    line.outcome = read();
    line.ok = line.outcome.empty();
    if (line.ok) line.outcome = "ok";
}

std::string ReportRows(const Verdict& verdict, const std::vector<std::string>& fields) {
    const auto result = verdict.envelope.find("result");
    if (result == verdict.envelope.end() || !result->is_object()) return "malformed (no result)";
    const auto data = result->find("data");
    if (data == result->end() || !data->is_array()) return "malformed (no result.data)";
    if (data->empty()) return "no rows";
    // Every row, as a run reads them: a row without a field is an answer it cannot read.
    for (const Json& row : *data) {
        const std::string missing = MissingFields(row, fields);
        if (!missing.empty()) return "missing fields " + missing;
    }
    return {};
}

std::string QuoteListRows(const Verdict& verdict) {
    const auto data = verdict.envelope.find("data");
    if (data == verdict.envelope.end() || !data->is_object()) return "malformed (no data)";
    const auto total = data->find("total");
    if (total == data->end() || !total->is_number_integer()) return "missing fields total";
    const auto diff = data->find("diff");
    if (diff == data->end() || (!diff->is_array() && !diff->is_object()) || diff->empty()) return "no rows";
    const std::string missing = MissingFields(diff->begin().value(), {"f12", "f13", "f14"});
    return missing.empty() ? std::string{} : "missing fields " + missing;
}

// The rows a report says it holds for the filter asked (its first page's data when it says
// nothing); only for an answer ReportRows found in order.
long long RowCount(const Verdict& verdict) {
    const Json& result = verdict.envelope.at("result");
    const auto count = result.find("count");
    if (count != result.end() && count->is_number_integer()) return std::max<long long>(0, count->get<long long>());
    return static_cast<long long>(result.at("data").size());
}

// A THS page judged as a run judges it: any structure but the known one is what a changed site
// looks like, and so is "none" from the probe's stock, a large bank that has a main business and
// concepts.
std::string PageOutcome(SourceStatus status) {
    if (status == SourceStatus::Unrecognised) return "page structure not recognised (网站的页面可能已改版)";
    if (status == SourceStatus::NoData) return "no data stated for a stock that has it (网站的页面可能已改版)";
    return {};
}

class Prober {
public:
    Prober(const Settings& settings, const std::atomic<bool>* stop, std::optional<std::string> saveDir)
        : m_settings(settings),
          m_client(settings, stop),
          m_eastMoney(settings.eastMoneyIntervalMilliseconds, stop, settings.requestTimeoutSeconds, EastMoneyHeaders()),
          m_ths(settings.thsIntervalMilliseconds, stop, settings.requestTimeoutSeconds, ThsHeaders()),
          m_saveDir(std::move(saveDir)) {}

    ProbeLine ask(PacedGet& get, Site site, const std::string& source, const std::string& url,
                  const std::function<std::string(const Verdict&, const Answer&)>& read, Cause* cause = nullptr) {
        ProbeLine line;
        line.source = source;
        const Answer answer = get.get(url);
        line.status = answer.status;
        line.milliseconds = answer.elapsedMs;
        save(source, answer.body);
        const Verdict verdict = Classify(site, answer);
        if (cause != nullptr) *cause = verdict.cause;
        Judge(line, verdict, [&] { return read(verdict, answer); });
        return line;
    }

    // The quote list, then the kinds by site as the table lists them: the EastMoney reports
    // first, the THS pages last.
    ProbeResult run(const std::string& today) {
        ProbeResult result;
        result.lines.push_back(ask(m_eastMoney, Site::Push2, "push2 clist", m_client.quoteListUrl(kBeijingGroup, 1, 5),
                                   [](const Verdict& verdict, const Answer&) { return QuoteListRows(verdict); }));
        for (const ValueSite site : {ValueSite::EastMoney, ValueSite::Ths}) {
            for (const ValueKindEntry& entry : ValueKinds()) {
                if (entry.site == site) result.lines.push_back(probeKind(entry, today));
            }
        }
        return result;
    }

private:
    // The one request that tells whether a run can still read `entry`'s kind.
    ProbeLine probeKind(const ValueKindEntry& entry, const std::string& today) {
        switch (entry.kind) {
            case ValueKind::MainBusiness:
                return page(entry, "THS company ", "company.html", ReadCompanyPage);
            case ValueKind::Concepts:
                return page(entry, "THS concept ", "concept.html", ReadConceptPage);
            case ValueKind::Cost:
                return report(kStockListReport, {});
            case ValueKind::Holders:
                return periodReport(kFreeHoldersReport, PeriodBasis::QuarterBefore, today, FreeHoldersFilter);
            case ValueKind::NextUnlock:
                return report(kLiftStageReport, LiftStageFilter(today));
            case ValueKind::Holdings:
                return periodReport(kOrgHoldReport, PeriodBasis::YearBefore, today, OrgHoldFilter);
            case ValueKind::HolderCount:
                return report(kHolderNumReport, {});
        }
        return {};
    }

    ProbeLine report(const ReportForm& form, const std::string& filter) {
        const std::vector<std::string>& fields = form.fields;
        return ask(m_eastMoney, Site::Datacenter, form.name, m_client.reportUrl(form, filter, 1, 1),
                   [&fields](const Verdict& verdict, const Answer&) { return ReportRows(verdict, fields); });
    }

    template <class Read>
    ProbeLine page(const ValueKindEntry& entry, const std::string& name, const char* file, Read read) {
        const std::string code = kProbeCode;
        const std::string url = SourceBase(m_settings.*entry.currentHost) + "/" + code + "/" + file;
        return ask(m_ths, Site::Ths, name + code, url,
                   [read](const Verdict&, const Answer& answer) { return PageOutcome(read(answer.body).status); });
    }

    // A report of periods, asked for the period a run would choose (a count request for each
    // period judged); the line is that of the period chosen ("RPT_MAIN_ORGHOLD 2026-06-30"), or
    // of the request that failed.
    ProbeLine periodReport(const ReportForm& form, PeriodBasis basis, const std::string& today,
                           std::string (*filterOf)(const std::string&)) {
        const std::vector<std::string>& fields = form.fields;
        ProbeLine last;
        last.source = form.name;
        std::map<std::string, ProbeLine> lines;
        const PeriodChoice choice = ChooseReportPeriod(today, basis, [&](const std::string& period) {
            long long rows = -1;
            Cause cause = Cause::Failed;
            // Named with the period, so --save keeps every answer of the choice.
            last = ask(
                m_eastMoney, Site::Datacenter, std::string(form.name) + " " + period,
                m_client.reportUrl(form, filterOf(period), 1, 1),
                [&](const Verdict& verdict, const Answer&) {
                    const std::string problem = ReportRows(verdict, fields);
                    if (problem.empty()) rows = RowCount(verdict);
                    return problem;
                },
                &cause);
            // The datacenter's "no rows" for a period not filed yet is a count, not a fault.
            if (cause == Cause::NoData || last.outcome == "no rows") rows = 0;
            lines[period] = last;
            return rows;
        });
        if (choice.failed) return last;
        if (choice.period.empty()) {
            last.ok = false;
            last.outcome = "no period with enough rows";
            return last;
        }
        return lines[choice.period];
    }

    void save(const std::string& source, const std::string& body) {
        if (!m_saveDir) return;
        std::error_code ec;
        std::filesystem::create_directories(*m_saveDir, ec);
        std::string name = source;
        for (char& c : name) {
            if (c == ' ' || c == '/' || c == '\\') c = '_';
        }
        std::ofstream file(PathFromUtf8(*m_saveDir) / (name + ".txt"), std::ios::binary);
        file.write(body.data(), static_cast<std::streamsize>(std::min(body.size(), kMaxSavedBytes)));
    }

    const Settings& m_settings;
    EastMoneyClient m_client;  // builds the addresses; sends nothing
    PacedGet m_eastMoney;
    PacedGet m_ths;
    std::optional<std::string> m_saveDir;
};

}  // namespace

bool ProbeResult::ok() const {
    for (const ProbeLine& line : lines) {
        if (!line.ok) return false;
    }
    return !lines.empty();
}

ProbeResult RunProbe(const Settings& settings, const std::atomic<bool>* stop, std::optional<std::string> saveDir,
                     const std::string& today) {
    Prober prober(settings, stop, std::move(saveDir));
    return prober.run(today.empty() ? TodayInBeijing() : today);
}

int PrintProbe(const ProbeResult& result, std::ostream& out) {
    size_t width = 6;
    for (const ProbeLine& line : result.lines) width = std::max(width, line.source.size());
    const auto pad = [](std::string text, size_t size) {
        if (text.size() < size) text.append(size - text.size(), ' ');
        return text;
    };
    out << pad("source", width) << "  HTTP  " << pad("time ms", 8) << "  outcome\n";
    for (const ProbeLine& line : result.lines) {
        out << pad(line.source, width) << "  " << pad(line.status ? std::to_string(line.status) : "-", 4) << "  "
            << pad(std::to_string(line.milliseconds), 8) << "  " << PrintableText(line.outcome) << '\n';
    }
    return result.ok() ? 0 : 1;
}
