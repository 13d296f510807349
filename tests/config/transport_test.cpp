#include "config/transport.h"

#include <gtest/gtest.h>

#include <string>

#include "support/loopback_server.h"

namespace {

// An error status is a failed request that keeps its page: the legacy readers read whatever
// arrived, so a "404" page with the markup they look for must still reach them.
TEST(HttpTransport, SaysWhyARequestFailedAndKeepsWhatCame) {
    LoopbackServer server;
    server.route("/ok", LoopbackServer::response(200, "<span>a</span>"));
    server.route("/gone", LoopbackServer::response(404, "<span>not here</span>"));
    server.route("/silent", [](const RecordedRequest&, LoopbackServer::Reply&) {});  // hangs up unanswered
    HttpTransport transport;

    const FetchResult ok = transport.get(server.url("/ok"));
    EXPECT_FALSE(ok.failed());
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "<span>a</span>");

    const FetchResult gone = transport.get(server.url("/gone"));
    ASSERT_TRUE(gone.failed());
    EXPECT_EQ(gone.error->kind, ErrorKind::HttpStatus);
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body, "<span>not here</span>");

    const FetchResult silent = transport.get(server.url("/silent"));
    ASSERT_TRUE(silent.failed());
    EXPECT_EQ(silent.error->kind, ErrorKind::Network);
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.body, "");
}

}  // namespace
