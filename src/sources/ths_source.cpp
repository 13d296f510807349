#include "sources/ths_source.h"

#include <algorithm>
#include <utility>

#include "sources/ths_page_reader.h"
#include "web/gbk_codec.h"

ThsSource::ThsSource(const Settings& settings, const std::atomic<bool>* stop,
                     std::function<void(const std::string&)> stopRun, int timeoutSeconds)
    : m_fetcher(settings.thsIntervalMilliseconds, stop, timeoutSeconds),
      m_banPauseMs(settings.thsBanPauseMilliseconds),
      m_banLimit(std::max(settings.thsBanLimit, 1)),
      m_stopRun(std::move(stopRun)) {}

FetchResult ThsSource::get(const std::string& url, Page page) {
    FetchResult failed;
    failed.failed = true;
    for (;;) {
        const FetchOutcome outcome = m_fetcher.get(url);
        if (outcome.kind != FetchOutcome::Kind::Answered) return failed;
        failed.status = outcome.status;
        // THS pages arrive as GBK; read them as UTF-8 and send the answer back as GBK.
        const std::string text = GbkToUtf8(outcome.body);
        bool ban = IsForbiddenPage(outcome.status, text);
        std::string mainBusiness;
        std::vector<std::string> concepts;
        if (!ban && outcome.status < 400) {
            if (page == Page::Company) {
                mainBusiness = ReadMainBusiness(text);
                ban = mainBusiness.empty() && MentionsCaptcha(text);
            } else {
                concepts = ReadConceptNames(text);
                ban = concepts.empty() && MentionsCaptcha(text);
            }
        }
        if (!ban) {
            m_bans = 0;
            if (outcome.status >= 400) return failed;
            FetchResult result;
            result.status = outcome.status;
            result.body =
                Utf8ToGbk(page == Page::Company ? LegacyCompanyPage(mainBusiness) : LegacyConceptPage(concepts));
            return result;
        }
        ++m_bans;
        if (m_bans >= m_banLimit) {
            if (m_stopRun) {
                m_stopRun("同花顺连续 " + std::to_string(m_bans) +
                          " 次拒绝访问（403 或验证页面），采集已停止，已采集的数据仍可导出。请过一段时间再试，"
                          "或把设置项 ThsIntervalMilliseconds 调大。");
            }
            return failed;
        }
        // Each ban in a row doubles the pause before the same page is asked for again.
        if (!m_fetcher.wait(m_banPauseMs << std::min(m_bans - 1, 16))) return failed;
    }
}
