#include "sources/current/answer_cause.h"

#include <string_view>

#include "web/gbk_codec.h"

namespace {

using Json = nlohmann::ordered_json;

// A report row is flat; a hostile body nested deep would overflow the stack when parsed.
bool NestsDeeperThan(std::string_view body, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Rate limits come as a message as often as a code.
bool SaysBusy(std::string_view message) {
    return Contains(message, "频繁") || Contains(message, "繁忙");
}

Verdict Of(Cause cause, std::string detail) {
    Verdict verdict;
    verdict.cause = cause;
    verdict.detail = std::move(detail);
    return verdict;
}

Verdict WithoutResponse(const Answer& answer) {
    if (answer.tooLarge) return Of(Cause::Failed, "回应超过 16 MiB");
    switch (answer.error) {
        case HttpError::Refused:
            return Of(Cause::Unreachable, "连接被拒绝");
        case HttpError::Resolve:
            return Of(Cause::Unreachable, "无法解析域名");
        case HttpError::Tls:
            return Of(Cause::Unreachable, "TLS 握手失败");
        case HttpError::TimedOut:
            return Of(Cause::Backoff, "等待回应超时");
        case HttpError::Closed:
            return Of(Cause::Ban, "服务器关闭了连接而未回应");
        case HttpError::Aborted:
            return Of(Cause::Stopped, "已停止");
        default:
            return Of(Cause::Failed, "请求失败");
    }
}

Verdict ParseJson(const Answer& answer, Json& envelope) {
    if (NestsDeeperThan(answer.body, 64)) return Of(Cause::Failed, "回应嵌套过深");
    envelope = Json::parse(answer.body, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object()) return Of(Cause::Failed, "回应不是 JSON 对象");
    return Of(Cause::Ok, {});
}

std::string MessageOf(const Json& envelope) {
    const auto message = envelope.find("message");
    return message != envelope.end() && message->is_string() ? message->get<std::string>() : std::string{};
}

Verdict Datacenter(const Answer& answer) {
    Json envelope;
    if (Verdict parsed = ParseJson(answer, envelope); parsed.cause != Cause::Ok) return parsed;
    const std::string message = MessageOf(envelope);
    const auto code = envelope.find("code");
    if (code == envelope.end() || !code->is_number_integer()) {
        return Of(SaysBusy(message) ? Cause::Backoff : Cause::Failed, "回应中没有 code " + message);
    }
    const long long value = code->get<long long>();
    const std::string detail = "code " + std::to_string(value) + (message.empty() ? "" : "：" + message);
    Verdict verdict;
    if (value == 0) {
        verdict = Of(Cause::Ok, detail);
    } else if (value == 9201) {
        verdict = Of(Cause::NoData, detail);
    } else if (value == 9701 || SaysBusy(message)) {
        verdict = Of(Cause::Backoff, detail);
    } else if (value == 9501) {
        verdict = Of(Cause::ChangedReport, detail);
    } else {
        verdict = Of(Cause::Failed, detail);
    }
    verdict.envelope = std::move(envelope);
    return verdict;
}

Verdict Push2(const Answer& answer) {
    Json envelope;
    if (Verdict parsed = ParseJson(answer, envelope); parsed.cause != Cause::Ok) return parsed;
    const auto rc = envelope.find("rc");
    if (rc == envelope.end() || !rc->is_number_integer()) return Of(Cause::Failed, "回应中没有 rc");
    const long long value = rc->get<long long>();
    const std::string message = MessageOf(envelope);
    Verdict verdict = Of(value == 0          ? Cause::Ok
                         : SaysBusy(message) ? Cause::Backoff
                                             : Cause::Failed,
                         "rc " + std::to_string(value) + (message.empty() ? "" : "：" + message));
    verdict.envelope = std::move(envelope);
    return verdict;
}

// A verification page, told apart from a real page only by what the real page holds.
bool IsVerificationPage(std::string_view gbk) {
    static const std::string kCaptcha = Gbk("验证码");
    static const std::string kVerify = Gbk("安全验证");
    static const std::string kMainBusiness = Gbk("主营业务");
    const bool asksToVerify = Contains(gbk, kCaptcha) || Contains(gbk, kVerify) || Contains(gbk, "captcha");
    const bool isRealPage = Contains(gbk, kMainBusiness) || Contains(gbk, "gnContent") || Contains(gbk, "gnStockList");
    return asksToVerify && !isRealPage;
}

Verdict Ths(const Answer& answer) {
    const int status = answer.status;
    const std::string detail = "HTTP " + std::to_string(status);
    if (status == 401 || status == 403 || status == 429) return Of(Cause::Ban, detail);
    if (status >= 500) return Of(Cause::Failed, detail);
    if (status != 200) return Of(Cause::Failed, detail);
    if (IsVerificationPage(answer.body)) return Of(Cause::Ban, "验证页面");
    return Of(Cause::Ok, detail);
}

}  // namespace

Verdict Classify(Site site, const Answer& answer) {
    if (answer.stopped) return Of(Cause::Stopped, "已停止");
    if (answer.status == 0) {
        Verdict verdict = WithoutResponse(answer);
        // A THS page that is cut off is one stock's failure; the ban signs there are pages.
        if (site == Site::Ths && verdict.cause == Cause::Ban) verdict.cause = Cause::Failed;
        return verdict;
    }
    if (site == Site::Ths) return Ths(answer);
    const std::string detail = "HTTP " + std::to_string(answer.status);
    // push2 answers a disliked client with 502 as the datacenter closes the connection.
    if (site == Site::Push2 && answer.status == 502) return Of(Cause::Ban, detail);
    if (answer.status == 429 || answer.status >= 500) return Of(Cause::Backoff, detail);
    if (answer.status == 401 || answer.status == 403) return Of(Cause::Ban, detail);
    if (answer.status != 200) return Of(Cause::Failed, detail);
    return site == Site::Datacenter ? Datacenter(answer) : Push2(answer);
}

const char* CauseName(Cause cause) {
    switch (cause) {
        case Cause::Ok:
            return "ok";
        case Cause::NoData:
            return "no data";
        case Cause::Backoff:
            return "rate limited";
        case Cause::ChangedReport:
            return "changed report";
        case Cause::Ban:
            return "ban";
        case Cause::Unreachable:
            return "unreachable";
        case Cause::Failed:
            return "failed";
        case Cause::Stopped:
            return "stopped";
    }
    return "failed";
}
