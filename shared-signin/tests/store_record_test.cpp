#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <shared_signin/shared_record.h>

#include "wall_clock.h"

namespace talvo::signin {
namespace {

const std::string kToken = "abcdefghijklmnop";  // 16 bytes, the shortest token

TEST(Token68, AcceptsItsSetAndNothingElse) {
  EXPECT_TRUE(is_token68(""));
  EXPECT_TRUE(is_token68("AZaz09-._~+/="));
  EXPECT_TRUE(is_token68("=a=b="));
  for (const std::string& bad :
       std::vector<std::string>{" ", "a b", "a,b", "a\"b", "a\\b", "é", "a\nb",
                                std::string(1, '\0'), "a%b", "a:b", "a@b", "a*b"}) {
    EXPECT_FALSE(is_token68(bad)) << bad;
  }
}

TEST(SharedRecordCreate, ChecksBothTextsAndStampsNow) {
  const std::int64_t before = now_ms();
  const auto record = SharedRecord::create("user_1-A", kToken);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->v(), 1);
  EXPECT_EQ(record->user_id(), "user_1-A");
  EXPECT_EQ(record->refresh_token(), kToken);
  EXPECT_GE(record->updated_at(), before);
  EXPECT_LE(record->updated_at(), now_ms());
}

TEST(SharedRecordCreate, LengthLimits) {
  struct Case {
    std::string user_id;
    std::string refresh_token;
    bool built;
  };
  const Case cases[] = {
      {"", kToken, false},
      {"u", kToken, true},
      {std::string(64, 'u'), kToken, true},
      {std::string(65, 'u'), kToken, false},
      {"u.v", kToken, false},
      {"u v", kToken, false},
      {"u", std::string(15, 't'), false},
      {"u", std::string(4096, 't'), true},
      {"u", std::string(4097, 't'), false},
      {"u", "abcdefghijklmno p", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SharedRecord::create(c.user_id, c.refresh_token).has_value(), c.built)
        << c.user_id.size() << " / " << c.refresh_token.size();
  }
}

TEST(SharedRecordJson, StoredFormIsExact) {
  const auto record = SharedRecord::from_json(
      R"({"v":1,"user_id":"u-1","refresh_token":"a.b~c+d/e=f_g-hij","updated_at":-7})");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->to_json(),
            R"({"v":1,"user_id":"u-1","refresh_token":"a.b~c+d/e=f_g-hij","updated_at":-7})");

  const auto created = SharedRecord::create("u", kToken);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->to_json(), R"({"v":1,"user_id":"u","refresh_token":")" + kToken +
                                    R"(","updated_at":)" + std::to_string(created->updated_at()) +
                                    "}");
  const auto again = SharedRecord::from_json(created->to_json());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->updated_at(), created->updated_at());
}

struct ReadCase {
  const char* name;
  std::string text;
  bool read;
  std::int64_t updated_at = 0;
};

std::string with(const std::string& members) {
  return "{" + members + "}";
}
const std::string kV = R"("v":1)";
const std::string kUser = R"("user_id":"u")";
const std::string kTok = R"("refresh_token":")" + kToken + "\"";

TEST(SharedRecordJson, ReaderRules) {
  const ReadCase cases[] = {
      {"stored form", with(kV + "," + kUser + "," + kTok + R"(,"updated_at":5)"), true, 5},
      {"any order", with(R"("updated_at":9,)" + kTok + "," + kUser + "," + kV), true, 9},
      {"extra keys of any value",
       with(R"("x":{"y":[1,{"z":null}]},)" + kV + R"(,"n":null,"b":true,"f":1.5,"s":"",)" + kUser +
            "," + kTok + R"(,"a":[])"),
       true},
      {"missing updated_at is 0", with(kV + "," + kUser + "," + kTok), true, 0},
      {"white space around and inside",
       " \t\r\n{ " + kV + " ,\n" + kUser + " , " + kTok + " } \n\t\r ", true},
      {"updated_at at the i64 limits",
       with(kV + "," + kUser + "," + kTok + R"(,"updated_at":-9223372036854775808)"), true,
       INT64_MIN},
      {"updated_at max",
       with(kV + "," + kUser + "," + kTok + R"(,"updated_at":9223372036854775807)"), true,
       INT64_MAX},
      {"escaped characters in strings", with(kV + R"(,"user_id":"\u0075",)" + kTok), true},
      {"array form", R"([1,"u",")" + kToken + R"(",12])", true, 12},
      {"array form without updated_at", R"([1,"u",")" + kToken + R"("])", true, 0},

      {"v of 2", with(R"("v":2,)" + kUser + "," + kTok), false},
      {"v of 0", with(R"("v":0,)" + kUser + "," + kTok), false},
      {"v out of u8", with(R"("v":257,)" + kUser + "," + kTok), false},
      {"v negative", with(R"("v":-1,)" + kUser + "," + kTok), false},
      {"v as float", with(R"("v":1.0,)" + kUser + "," + kTok), false},
      {"v as string", with(R"("v":"1",)" + kUser + "," + kTok), false},
      {"missing v", with(kUser + "," + kTok), false},
      {"missing user_id", with(kV + "," + kTok), false},
      {"missing refresh_token", with(kV + "," + kUser), false},
      {"user_id of 65 bytes", with(kV + R"(,"user_id":")" + std::string(65, 'u') + "\"," + kTok),
       false},
      {"user_id with a dot", with(kV + R"(,"user_id":"u.v",)" + kTok), false},
      {"user_id as number", with(kV + R"(,"user_id":7,)" + kTok), false},
      {"token of 15 bytes", with(kV + "," + kUser + R"(,"refresh_token":"abcdefghijklmno")"),
       false},
      {"token with a space", with(kV + "," + kUser + R"(,"refresh_token":"abcdefgh ijklmnop")"),
       false},
      {"updated_at as string", with(kV + "," + kUser + "," + kTok + R"(,"updated_at":"5")"), false},
      {"updated_at as float", with(kV + "," + kUser + "," + kTok + R"(,"updated_at":5.5)"), false},
      {"updated_at as null", with(kV + "," + kUser + "," + kTok + R"(,"updated_at":null)"), false},
      {"updated_at above i64",
       with(kV + "," + kUser + "," + kTok + R"(,"updated_at":9223372036854775808)"), false},
      {"duplicate key", with(kV + "," + kV + "," + kUser + "," + kTok), false},
      {"duplicate unknown key", with(R"("x":1,"x":2,)" + kV + "," + kUser + "," + kTok), false},
      {"trailing comma", with(kV + "," + kUser + "," + kTok + ","), false},
      {"trailing text", with(kV + "," + kUser + "," + kTok) + "x", false},
      {"second value", with(kV + "," + kUser + "," + kTok) + " {}", false},
      {"byte order mark", "\xEF\xBB\xBF" + with(kV + "," + kUser + "," + kTok), false},
      {"form feed is not JSON white space", "\f" + with(kV + "," + kUser + "," + kTok), false},
      {"comment", "/**/" + with(kV + "," + kUser + "," + kTok), false},
      {"array of two", R"([1,"u"])", false},
      {"array of five", R"([1,"u",")" + kToken + R"(",1,2])", false},
      {"array of wrong types", R"(["u",1,")" + kToken + R"("])", false},
      {"array with an object", R"([1,"u",")" + kToken + R"(",{}])", false},
      {"scalar", "1", false},
      {"string", R"("x")", false},
      {"null", "null", false},
      {"empty", "", false},
      {"not closed", "{" + kV + "," + kUser + "," + kTok, false},
  };
  for (const ReadCase& c : cases) {
    const auto record = SharedRecord::from_json(c.text);
    EXPECT_EQ(record.has_value(), c.read) << c.name;
    if (record && c.read) {
      EXPECT_EQ(record->user_id(), "u") << c.name;
      EXPECT_EQ(record->refresh_token(), kToken) << c.name;
      EXPECT_EQ(record->updated_at(), c.updated_at) << c.name;
    }
  }
}

}  // namespace
}  // namespace talvo::signin
