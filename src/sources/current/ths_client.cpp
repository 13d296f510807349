#include "sources/current/ths_client.h"

#include <algorithm>

#include "sources/current/answer_cause.h"
#include "sources/current/backoff.h"
#include "sources/current/ths_pages.h"

ThsClient::ThsClient(const Settings& settings, const std::atomic<bool>* stop)
    : m_base(SourceBase(settings.thsF10Host)),
      m_banPauseMs(settings.thsBanPauseMilliseconds),
      m_banLimit(std::max(settings.thsBanLimit, 1)),
      m_get(settings.thsIntervalMilliseconds, stop, settings.requestTimeoutSeconds, ThsHeaders()) {}

std::string ThsClient::pageUrl(const std::string& code, const char* page) const {
    return m_base + "/" + code + "/" + page;
}

Sourced<std::string> ThsClient::fetch(const std::string& url) {
    Sourced<std::string> page;
    if (!m_fatal.empty()) {
        page.status = SourceStatus::Fatal;
        page.message = m_fatal;
        return page;
    }
    for (;;) {
        Answer answer = m_get.get(url);
        const Verdict verdict = Classify(Site::Ths, answer);
        if (verdict.cause == Cause::Stopped) {
            page.status = SourceStatus::Stopped;
            return page;
        }
        if (verdict.cause == Cause::Ban) {
            ++m_bans;
            if (m_bans >= m_banLimit) {
                // Named by the last refusal: 401, 403, 429 and a verification page all end here.
                m_fatal = "同花顺连续 " + std::to_string(m_bans) + " 次拒绝访问（" + verdict.detail +
                          "），采集已停止，已采集的数据仍可导出。";
                page.status = SourceStatus::Fatal;
                page.message = m_fatal;
                return page;
            }
            if (!m_get.wait(DoubledWait(m_banPauseMs, m_bans - 1))) {
                page.status = SourceStatus::Stopped;
                return page;
            }
            continue;
        }
        m_bans = 0;
        if (verdict.cause == Cause::Unreachable) {
            m_fatal = "同花顺 " + url + "：网络不可达（" + verdict.detail + "）。请检查网络连接或设置后重试。";
            page.status = SourceStatus::Fatal;
            page.message = m_fatal;
            return page;
        }
        if (verdict.cause != Cause::Ok || answer.body.size() > kMaxThsPageBytes) {
            page.status = SourceStatus::Failed;
            page.message = "同花顺 " + url + "：" + verdict.detail;
            return page;
        }
        page.status = SourceStatus::Ok;
        page.value = std::move(answer.body);
        return page;
    }
}

namespace {

// A page not read as the reader knows it fails the stock; it and a "no data" page are kept
// with the answer, for the run to weigh and to show in a bug report.
template <class T>
void KeepPage(Sourced<T>& result, const std::string& url, std::string page) {
    if (result.status == SourceStatus::Unrecognised) result.message = "同花顺 " + url + "：页面结构无法识别";
    result.url = url;
    result.answer = std::move(page);
}

}  // namespace

Sourced<std::string> ThsClient::mainBusiness(const std::string& code) {
    const std::string url = pageUrl(code, "company.html");
    Sourced<std::string> result = fetch(url);
    if (!result.ok()) return result;
    CompanyPage read = ReadCompanyPage(result.value);
    result.status = read.status;
    if (read.status != SourceStatus::Ok) KeepPage(result, url, std::move(result.value));
    result.value = std::move(read.mainBusiness);
    return result;
}

Sourced<std::vector<std::string>> ThsClient::concepts(const std::string& code) {
    const std::string url = pageUrl(code, "concept.html");
    Sourced<std::vector<std::string>> result;
    Sourced<std::string> page = fetch(url);
    result.status = page.status;
    result.message = std::move(page.message);
    if (!page.ok()) return result;
    ConceptPage read = ReadConceptPage(page.value);
    result.status = read.status;
    result.value = std::move(read.names);
    if (read.status != SourceStatus::Ok) KeepPage(result, url, std::move(page.value));
    return result;
}
