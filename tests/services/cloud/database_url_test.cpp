#include "services/cloud/database_url.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/pg_session.h"
#include "tests/services/cloud/pump.h"
#include "tests/support/temp_folder.h"

namespace services::cloud {
namespace {

TEST(RedactDatabaseUrl, HidesThePasswordOfEveryForm) {
  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgresql://korvan:hunter2@db.local/korvan", "postgresql://korvan:***@db.local/korvan"},
      {"postgres://korvan:hunter2@db.local:5432/korvan",
       "postgres://korvan:***@db.local:5432/korvan"},
      {"postgresql://:hunter2@db.local/korvan", "postgresql://:***@db.local/korvan"},
      // An unencoded '@' (or '/', '?') in the password: the user part runs
      // to the last '@'.
      {"postgresql://user:p@ss@host/db", "postgresql://user:***@host/db"},
      {"postgresql://user:p/s?s@host/db", "postgresql://user:***@host/db"},
      // Passwords in the query.
      {"postgresql://h/db?password=hunter2", "postgresql://h/db?password=***"},
      {"postgresql://h/db?sslmode=require&password=hunter2&connect_timeout=3",
       "postgresql://h/db?sslmode=require&password=***&connect_timeout=3"},
      {"postgresql://h/db?PASSWORD=hunter2#frag", "postgresql://h/db?PASSWORD=***#frag"},
      {"postgresql://h/db?sslpassword=hunter2", "postgresql://h/db?sslpassword=***"},
      {"postgresql://h:5432/db?password=p@ss", "postgresql://h:5432/db?password=***"},
      {"postgresql://u:hunter2@h/db?password=other", "postgresql://u:***@h/db?password=***"},
      // libpq keyword strings.
      {"host=db.local password=hunter2 dbname=korvan", "host=db.local password=*** dbname=korvan"},
      {"host=db password = hunter2", "host=db password = ***"},
      {"password='a b c' host=db", "password=*** host=db"},
      {"password='it\\'s secret' host=db", "password=*** host=db"},
      {"password=a\\ b host=db", "password=*** host=db"},
      {"host=db password='never closed", "host=db password=***"},
      {"host=db sslpassword=hunter2", "host=db sslpassword=***"},
      // Nothing secret: shown as it is.
      {"sqlite:cloud_database.sqlite3", "sqlite:cloud_database.sqlite3"},
      {"/tmp/cloud.db", "/tmp/cloud.db"},
      {"postgresql://korvan@db.local/korvan", "postgresql://korvan@db.local/korvan"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string shown = redact_database_url(c.url);
    EXPECT_EQ(shown, c.shown) << c.url;
    EXPECT_EQ(shown.find("hunter2"), std::string::npos) << c.url;
  }
}

// libpq repeats an address it cannot parse inside its own error, password
// and all: every connection error is redacted as the address is.
TEST(RedactDatabaseUrl, LibpqsOwnErrorsForAnAddressItCannotParseHideThePassword) {
  for (const char* url : {"postgresql://ann:hunter2@[::1:1/korvan",
                          "postgresql://ann:hunter2@127.0.0.1:notaport/korvan",
                          "postgresql://ann:hunter2@127.0.0.1:1/korvan?sslmode=bogus",
                          "host=127.0.0.1 password=hunter2 port=notaport"}) {
    std::string error;
    EXPECT_EQ(pg::Session::open(url, error), nullptr) << url;
    EXPECT_FALSE(error.empty()) << url;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << url << ": " << error;
  }
  EXPECT_EQ(redact_connection_error("bad URI: \"postgresql://a:pw@x\" and postgresql://a:pw@x",
                                    "postgresql://a:pw@x"),
            "bad URI: \"postgresql://a:***@x\" and postgresql://a:***@x");
}

TEST(ResolveDatabaseUrl, AKeywordStringIsAServerAddressNeverAFile) {
  using Kind = DatabaseLocation::Kind;
  struct Case {
    const char* url;
    Kind kind;
  } cases[] = {
      {"host=db.local password=hunter2", Kind::PostgreSql},
      {"  dbname = korvan", Kind::PostgreSql},
      {"sqlite:host=db.local", Kind::Embedded},  // the way to name such a file
      {"/tmp/a=b.db", Kind::Embedded},
      {"cloud.db", Kind::Embedded},
      {"user:hunter2@host://x", Kind::Unsupported},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_database_url(c.url, "/data").kind, c.kind) << c.url;
  EXPECT_TRUE(is_keyword_string("host=x"));
  EXPECT_FALSE(is_keyword_string("=x"));
  // Text before "://" that is no scheme is not repeated in the error.
  EXPECT_EQ(resolve_database_url("user:hunter2@host://x", "/data").scheme, "(not a scheme)");
  EXPECT_EQ(resolve_database_url("https://h/db", "/data").scheme, "https");
}

TEST(ResolveDatabaseUrl, AKeywordStringCreatesNoFileAndIsNotLogged) {
  testing_support::TempFolder dir;
  engine::MainThreadQueue queue;
  engine::LogCapture log;
  {
    CloudSdk sdk(dir.path, queue);
    sdk.set_database_url(sdk.default_app(), "host=127.0.0.1 port=1 password=hunter2");
    auto read = sdk.root_reference().child("n1").get_value();
    ASSERT_TRUE(services_test::finishes(read));
    EXPECT_TRUE(read.is_faulted());
    EXPECT_NE(read.error().find("cannot reach the cloud database server"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "no SQLite file named after the address";
  EXPECT_FALSE(log.contains("hunter2"));
}

}  // namespace
}  // namespace services::cloud
