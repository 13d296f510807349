#include "sources/legacy/requests.h"

#include <gtest/gtest.h>

#include "config/settings.h"

namespace {

TEST(DataApiListUrl, AsksForOnePageOfTheWholeUniverse) {
    Settings settings;
    settings.dataApiHost = "127.0.0.1:8080/api";
    settings.dataApiToken = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(DataApiListUrl(settings, "3817"),
              "http://127.0.0.1:8080/api/em_mutisvcexpandinterface/api/js/get?type=QGQP_LB"
              "&token=0123456789abcdef0123456789abcdef&cmd=&st=Code&sr=1&p=1&ps=3817&filter=&rt=52791469");
}

}  // namespace
