// The platform family's services through the built-in table: digests of texts and files, Base64,
// opening URLs (through a stand-in desktop opener found first on PATH, which records what it was
// given), the cloud and analytics argument contracts, and the release-mode switch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/Thread.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/LoadSave.h"
#include "platform/InputSink.h"
#include "platform/Zuva_Functions.h"
#include "run/CommandLine.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"
#include "platform/PlatformFamilyFixture.h"

namespace {

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Errors;
using builtin_call::Num;
using builtin_call::Str;

std::string Text(const char* name, std::vector<RValue> args) {
  RValue r = Call(name, std::move(args));
  // Results that are not strings give a marker text, so a wrong kind fails the comparison instead
  // of reading a bad string. The result is freed in either case.
  std::string text = r.kind == VALUE_STRING ? QZGetString(&r, 0) : "<not a string>";
  FREE_RValue(&r);
  return text;
}

// The area source takes plain functions without captures, so the prefixes the fixture sets live in
// these globals.
std::string g_SavePrefix, g_BundlePrefix;
const char* SavePrefix() { return g_SavePrefix.c_str(); }
const char* BundlePrefix() { return g_BundlePrefix.c_str(); }

// A save area and a bundle in temporary folders.
class ZuvaService : public PlatformFamilyTest {
 protected:
  void SetUp() override {
    // The trailing slash lets a bare file name be appended straight to the prefix.
    g_SavePrefix = save_.Path() + "/";
    g_BundlePrefix = bundle_.Path() + "/";
    // The first function gives the save area and the next two give the bundle, so lookups try the
    // save folder before the bundle folder.
    LoadSave_SetAreaSource({SavePrefix, BundlePrefix, BundlePrefix, nullptr});
  }
  // An empty source is put back so later tests don't read these removed temporary folders.
  void TearDown() override { LoadSave_SetAreaSource({}); }
  static void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  TempDir save_, bundle_;
};

TEST_F(ZuvaService, TextDigestsOfUtf8AndOfSixteenBitUnits) {
  const struct {
    const char* name;
    const char* text;
    const char* digest;
  } rows[] = {
      {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
      // Each character as a little-endian 16-bit unit: 61 00 62 00.
      {"md5_string_unicode", "ab", "aa3a791e273bce9cf4a2a7caa9028b36"},
      {"sha1_string_unicode", "ab", "5b4085401e259f3918fb1701d3d9399c2c8cce73"},
      // U+1F600 gives its low 16 bits, then the rest: 00 F6 01 00.
      {"md5_string_unicode", "a\xF0\x9F\x98\x80", "258580ee252dca40e905b660d43e744f"},
  };
  // The expected digest is lowercase hex. The empty-text row checks that an empty input still
  // gives a digest, not an empty result.
  for (const auto& row : rows) EXPECT_EQ(row.digest, Text(row.name, {Str(row.text)})) << row.name << " " << row.text;
}

TEST_F(ZuvaService, Base64RoundTripsAndDecodingStopsAtAZeroByte) {
  // Two bytes encode to three characters plus one '=' of padding.
  EXPECT_EQ("YWI=", Text("base64_encode", {Str("ab")}));
  const std::string long_text(3000, 'q');
  // 3000 bytes encode to 3000 / 3 * 4 = 4000 characters, and decoding gives back the original
  // text.
  EXPECT_EQ(long_text, Text("base64_decode", {Str(Text("base64_encode", {Str(long_text.c_str())}).c_str())}));
  EXPECT_EQ("a", Text("base64_decode", {Str("YQBi")}));  // "a", 0, "b"
  // Empty input decodes to an empty string rather than to a non-string.
  EXPECT_EQ("", Text("base64_decode", {Str("")}));
}

TEST_F(ZuvaService, FileDigestsReadTheSaveAreaFirstThenTheBundle) {
  std::string bytes;
  // Byte values 0 to 255 repeated 20 times, so every byte value, zero included, goes through the
  // digest.
  for (int i = 0; i < 20; ++i)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  Write(save_.File("data.bin"), bytes);  // 5120 bytes: more than two blocks
  EXPECT_EQ("cdf42aa40dd5d52b504e8a068136b905", Text("md5_file", {Str("data.bin")}));
  EXPECT_EQ("d647a462d5de1caa4d73a5e6b465ab5124c1cddc", Text("sha1_file", {Str("data.bin")}));
  Write(bundle_.File("abc.txt"), "abc");
  // abc.txt exists only in the bundle, so its digest is of "abc".
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Text("sha1_file", {Str("abc.txt")}));
  Write(save_.File("abc.txt"), "");
  // An empty abc.txt in the save area now hides the bundle's file: the save area is read first
  // even when its file is empty.
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Text("md5_file", {Str("abc.txt")}));

  Errors errors;
  // A missing file gives an empty string and reports no error.
  RValue missing = Call("md5_file", {Str("missing.txt")});
  EXPECT_EQ(VALUE_STRING, missing.kind);
  EXPECT_STREQ("", QZGetString(&missing, 0));
  EXPECT_FALSE(errors.Any());
  FREE_RValue(&missing);
}

// A desktop opener that appends each URL it gets to a file, first on PATH while in scope.
class FakeOpener {
 public:
  FakeOpener() : oldPath_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    const std::string script = dir_.File("xdg-open");
    // The script appends its first argument and a newline to the file "opened", one line per URL.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << dir_.File("opened") << "'\n";
    chmod(script.c_str(), 0755);
    // The folder goes first so this xdg-open is found before any installed one. The destructor
    // puts the old PATH back.
    setenv("PATH", (dir_.Path() + ":" + oldPath_).c_str(), 1);
  }
  ~FakeOpener() { setenv("PATH", oldPath_.c_str(), 1); }
  // The lines written once `count` URLs arrived (or after a bounded wait, long enough for a loaded
  // machine to start a shell).
  std::string Opened(int count) const {
    std::string text;
    // At most 3000 tries 10 ms apart, about 30 seconds. If fewer URLs arrive, whatever was written
    // is returned for the comparison to fail on.
    for (int i = 0; i < 3000; ++i) {
      text = ReadTextFile(dir_.File("opened"));
      if (std::count(text.begin(), text.end(), '\n') >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

 private:
  TempDir dir_;
  std::string oldPath_;
};

TEST_F(ZuvaService, UrlsOpenAsGivenAndBareNamesAsFilesOfTheAreas) {
  FakeOpener opener;
  ConsoleCapture console(rel_csol);
  Write(bundle_.File("manual.txt"), "read me");
  // A successful open returns 0.
  EXPECT_EQ(0.0, CallNum("url_open", {Str("mailto:someone@example.com")}));
  // Each opener runs on its own: the second starts once the first has written.
  EXPECT_EQ("mailto:someone@example.com\n", opener.Opened(1));
  // A bare name found in the bundle is opened as a file URL of its absolute path.
  EXPECT_EQ(0.0, CallNum("url_open_full", {Str("manual.txt"), Str("_blank"), Str("")}));
  // A file URL names the file's absolute path, not a host.
  EXPECT_EQ("mailto:someone@example.com\nfile:/" + bundle_.File("manual.txt").substr(1) + "\n", opener.Opened(2));

  // Each refusal still returns 0 and reports its error. The uppercase "FILE:" shows the scheme
  // check ignores case. A number is rejected by type, and a bare name found in neither area is
  // taken to lack a protocol.
  const struct {
    const char* call;
    std::vector<RValue> args;
    const char* error;
  } refused[] = {
      {"url_open", {Str("FILE:/etc/passwd")}, "file URI protocol not support."},
      {"url_open", {Num(5)}, "Illegal argument type"},
      {"url_open", {Str("nowhere.txt")},
       "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
      // The only ':' as the second character is a drive letter: a file name, found nowhere.
      {"url_open_ext", {Str("c:nowhere.txt"), Str("_self")},
       "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
  };
  for (const auto& r : refused) {
    Errors errors;
    EXPECT_EQ(0.0, CallNum(r.call, r.args));
    EXPECT_TRUE(errors.Reported(r.error)) << r.error;
  }
  // The domain is "localhost", whatever the argument.
  EXPECT_EQ("localhost", Text("url_get_domain", {Num(0)}));
  // Neither the opens nor the refusals write to the release console.
  EXPECT_EQ("", console.Text());
}

// Without an opener on PATH each URL fails with one line, and the next call tries again.
TEST_F(ZuvaService, UrlOpenWithoutAnOpenerSaysSoInOneLine) {
  TempDir empty;
  const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // PATH names only an empty folder, so no xdg-open can be found.
  setenv("PATH", empty.Path().c_str(), 1);
  ConsoleCapture console(rel_csol);
  Errors errors;
  EXPECT_EQ(0.0, CallNum("url_open", {Str("https://example.invalid/")}));
  // The line names the call, the program and the system's error text.
  EXPECT_EQ("url_open: xdg-open could not be started (No such file or directory)\n", console.Text());
  EXPECT_EQ(0.0, CallNum("url_open_ext", {Str("mailto:someone@example.com"), Str("_blank")}));
  // The second call tries again instead of remembering the failure, so the line appears twice, and
  // neither failure is reported as an error.
  EXPECT_EQ(2, console.Count("xdg-open could not be started"));
  EXPECT_FALSE(errors.Any());
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(ZuvaService, CloudAndAnalyticsKeepTheirArgumentContracts) {
  {
    Errors errors;
    // A number as the first argument is rejected with a type error and a result of 0.
    EXPECT_EQ(0.0, CallNum("cloud_string_save", {Num(1), Num(2)}));
    EXPECT_TRUE(errors.Reported("Illegal argument type"));
  }
  {
    Errors errors;
    // With a string first argument the save returns the current g_HTTP_ID, as a synchronise call
    // does.
    EXPECT_EQ(g_HTTP_ID, CallNum("cloud_string_save", {Str("state"), Num(2)}));
    EXPECT_EQ(g_HTTP_ID, CallNum("cloud_synchronise"));
    EXPECT_FALSE(errors.Any());
  }
  {
    ConsoleCapture console;
    EXPECT_EQ(0.0, CallNum("cloud_file_save", {Str("nofile.sav"), Str("description")}));
    // A file that cannot be opened prints one line and gives 0.
    EXPECT_EQ("ERROR!!! :: Failed to open file: nofile.sav\n", console.Text());
  }
  {
    Errors errors;
    CallNum("analytics_event_ext", {Str("level"), Str("score"), Num(10), Str("unpaired")});
    // A trailing key with no value after it is accepted, whether it follows a complete pair or
    // stands alone.
    CallNum("analytics_event_ext", {Str("level"), Str("lone key")});
    EXPECT_FALSE(errors.Any());
    CallNum("analytics_event_ext", {Str("level"), Str("score"), Str("ten")});
    // A key followed by a string instead of a number is rejected: parameters must be
    // string-then-number pairs.
    EXPECT_TRUE(errors.Reported("malformed analytics parameter must be string, number pair"));
  }
}

TEST_F(ZuvaService, CloudRepliesSplitTheirDescriptionFromTheirData) {
  struct Case {
    int status, offset;
    const char* description;  // null: the entry is the real 0
    const char* result;
    const char* error;
  };
  // With status 0 the bytes before the offset are the description and those after it are the
  // result. A failing status gives no description, and its whole payload after the offset becomes
  // the error string.
  const Case cases[] = {
      {0, 4, "desc", "payload", nullptr},
      {-1, 4, nullptr, nullptr, "payload"},
      {0, 11, "descpayload", nullptr, nullptr},  // no bytes after the offset: no result text
  };
  for (const Case& c : cases) {
    // The trace label combines status and offset. For example, status -1 and offset 4 give -96.
    SCOPED_TRACE(c.status * 100 + c.offset);
    auto* request = new HTTP_REQ_CONTEXT("cloud", 11, nullptr, nullptr, nullptr, false);
    memcpy(request->m_pData, "descpayload", 11);
    request->m_dataLength = 11;
    request->m_dataOffset = c.offset;
    request->m_status = c.status;
    // The release console is swapped for a collector to read the log line, then restored before
    // the checks run.
    CollectingConsole release;
    tagIConsole* saved = rel_csol;
    rel_csol = &release;
    int map = -1;
    // The handler returns 67 and writes the id of the map it built through `map`.
    EXPECT_EQ(67, CloudFuncAsync(request, nullptr, &map));
    rel_csol = saved;
    EXPECT_EQ(release.text, "CloudFuncAsync. nDownloadBufferSize: 11. nDownloadOffset: " + std::to_string(c.offset) +
                                ". Buffer: descpayload.\n");
    // Finds an entry by key. A string value is returned as text, and a number in angle brackets
    // with std::to_string's six decimals, so a real 0 reads "<0.000000>". A missing key gives
    // "<missing>".
    auto entry = [map](const char* key) -> std::string {
      CDS_Map* m = GetDsMap(map);
      for (MapStore* e = m != nullptr ? m->FindFirst() : nullptr; e != nullptr; e = m->Next(e)) {
        if (std::string(RValue_GetText(&e->m_key)) != key) continue;
        const RValue& v = e->m_value;
        return v.kind == VALUE_STRING ? std::string(RValue_GetText(&v)) : "<" + std::to_string(v.val) + ">";
      }
      return "<missing>";
    };
    auto expected = [](const char* text) { return text != nullptr ? std::string(text) : std::string("<0.000000>"); };
    // The map's id entry is the request's own id, and its status is the request's status.
    EXPECT_EQ(entry("id"), "<" + std::to_string(static_cast<double>(request->m_id)) + ">");
    EXPECT_EQ(entry("status"), "<" + std::to_string(static_cast<double>(c.status)) + ">");
    EXPECT_EQ(entry("description"), expected(c.description));
    EXPECT_EQ(entry("resultString"), expected(c.result));
    EXPECT_EQ(entry("errorString"), expected(c.error));
    DestroyDsMap(map);
    {
      // The request is unlinked while holding HttpMutex, then deleted by the test, which created
      // it.
      Mutex_AutoLock lock(HttpMutex());
      HttpRequest_Unlink(request);
    }
    delete request;
  }
}

TEST_F(ZuvaService, ReleaseModeSwitchesDebugOffFromAHalfUp) {
  const bool saved = g_DebugMode;
  const struct {
    double arg;
    bool debug;
  } rows[] = {{1.0, false}, {0.5, false}, {0.25, true}};
  for (const auto& row : rows) {
    CallNum("kql_release_mode", {Num(row.arg)});
    EXPECT_EQ(row.debug, g_DebugMode) << row.arg;
  }
  // The debug flag is a global, so its earlier value is put back.
  g_DebugMode = saved;
  EXPECT_EQ(1.0, CallNum("code_is_compiled"));
}

TEST_F(ZuvaService, InputPlaybackNamesDriveTheInputSink) {
  // The playback name starts recording on the input sink. The test stops it so later tests find
  // the sink idle.
  CallNum("pvn_record_input_playback", {Num(4)});
  EXPECT_TRUE(g_pInputSink->Recording());
  g_pInputSink->StopRecording();
}

}  // namespace
