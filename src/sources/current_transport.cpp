#include "sources/current_transport.h"

#include <charconv>
#include <utility>

namespace {

constexpr std::string_view kQuoteList = "/EM_Finance2014NumericApplication/JS.aspx?";
constexpr std::string_view kDataApi = "/em_mutisvcexpandinterface/api/js/get?";
constexpr std::string_view kShareholderResearch = "/ShareholderResearch/ShareholderResearchAjax?";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// A page size the retired sources were asked for; a value that is not a count asks for nothing.
int PageSize(const std::string& url, const std::string& name) {
    const std::string text = QueryValue(url, name);
    int size = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    return ec == std::errc{} && end == text.data() + text.size() && size > 0 ? size : 0;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string QueryValue(const std::string& url, const std::string& name) {
    const size_t query = url.find('?');
    if (query == std::string::npos) return {};
    std::string_view rest = std::string_view(url).substr(query + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        const size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == std::string_view::npos ? std::string{} : PercentDecode(pair.substr(equals + 1));
        }
    }
    return {};
}

CurrentTransport::CurrentTransport(const Settings& settings, std::atomic<bool>* stop, CurrentTransportHooks hooks)
    : m_stop(stop),
      m_hooks(std::move(hooks)),
      m_eastMoney(settings, stop, m_hooks.today, m_hooks.timeoutSeconds),
      m_ths(
          settings, stop, [this](const std::string& message) { giveUp(message); }, m_hooks.timeoutSeconds) {}

int CurrentTransport::requestCount() const {
    return m_eastMoney.requestCount() + m_ths.requestCount();
}

int CurrentTransport::category() {
    if (m_category < 0) m_category = m_hooks.category ? m_hooks.category() : 0;
    return m_category;
}

void CurrentTransport::giveUp(const std::string& message) {
    if (!m_stopReason.empty()) return;
    m_stopReason = message;
    if (m_hooks.notify) m_hooks.notify(message);
    // The rows so far stay; a run that went on would only add empty ones.
    if (m_stop) m_stop->store(true);
}

FetchResult CurrentTransport::answer(const SourceAnswer& sourceAnswer) {
    FetchResult result;
    if (sourceAnswer.status == SourceAnswer::Status::Ok) {
        result.status = 200;
        result.body = sourceAnswer.body;
        return result;
    }
    result.failed = true;
    if (sourceAnswer.status == SourceAnswer::Status::Failed) giveUp(sourceAnswer.message);
    return result;
}

FetchResult CurrentTransport::get(const std::string& url) {
    // The category decides which reports the F10 documents need; the first request of a run
    // comes right after the category was read.
    category();
    FetchResult failed;
    failed.failed = true;
    if (!m_stopReason.empty()) return failed;
    const std::string_view path = std::string_view(url).substr(0, url.find('?'));
    if (url.find(kQuoteList) != std::string::npos) {
        // The first request asks for one record wrapped in a js template; only its total is read.
        if (url.find("&js=") != std::string::npos) return answer(m_eastMoney.quoteListTotal());
        return answer(m_eastMoney.quoteListRecords(PageSize(url, "pageSize")));
    }
    if (url.find(kDataApi) != std::string::npos && QueryValue(url, "type") == "QGQP_LB") {
        return answer(m_eastMoney.dataApiList(PageSize(url, "ps")));
    }
    if (url.find(kShareholderResearch) != std::string::npos) {
        const std::string code = QueryValue(url, "code");
        // "sh600000": the prefix is not needed, the reports key stocks by code alone.
        if (code.size() <= 2) return failed;
        return answer(m_eastMoney.shareholderResearch(code.substr(2), category()));
    }
    if (EndsWith(path, "/company.html")) return m_ths.get(url, ThsSource::Page::Company);
    if (EndsWith(path, "/concept.html")) return m_ths.get(url, ThsSource::Page::Concept);
    return failed;
}
