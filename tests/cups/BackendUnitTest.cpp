// The backend's settings, device URIs and the job it describes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "tools/cups/Backend.h"
#include "tools/cups/BackendConfig.h"
#include "tools/cups/Device.h"

namespace kx4::cups {
namespace {

using kx4::test::TempDir;
using kx4::test::WriteFile;

TEST(BackendConfig, SettingsFileAndItsMistakes) {
  TempDir dir;
  BackendConfig defaults = LoadBackendConfig(dir / "none.conf");
  EXPECT_FALSE(defaults.allow_file);
  EXPECT_FALSE(defaults.refuse_over_quota);
  EXPECT_TRUE(defaults.user_file.empty());

  WriteFile(dir / "cups.conf",
            "# test server\nAllowFile yes\nrefuseoverquota On  # case does not matter\n\n"
            "UserFile /etc/kestrix/cups-users\nMatchUserNames no\nPrintUnrecorded true\n");
  BackendConfig config = LoadBackendConfig(dir / "cups.conf");
  EXPECT_TRUE(config.allow_file);
  EXPECT_TRUE(config.refuse_over_quota);
  EXPECT_EQ(config.user_file, "/etc/kestrix/cups-users");
  EXPECT_FALSE(config.match_user_names);
  EXPECT_TRUE(config.print_unrecorded);

  for (auto [text, message] :
       {std::pair{"AllowFile maybe\n", "line 1: \"maybe\" is neither yes nor no"},
        std::pair{"\nAlowFile yes\n", "line 2: unknown setting \"AlowFile\""},
        std::pair{"UserFile cups-users\n", "line 1: UserFile needs an absolute path"}}) {
    WriteFile(dir / "bad.conf", text);
    try {
      LoadBackendConfig(dir / "bad.conf");
      ADD_FAILURE() << text;
    } catch (const ConfigError& error) {
      EXPECT_EQ(error.what(), dir / "bad.conf " + message);
    }
  }
}

TEST(BackendConfig, PinCodesOnlyFromAFileNobodyElseCanRead) {
  TempDir dir;
  const std::string users = dir / "cups-users";
  WriteFile(users, "# CUPS user, PIN\nalice 4711\nbob\t 1234 \nalice 9999\n");
  ::chmod(users.c_str(), 0600);
  EXPECT_EQ(LookUpPin(users, "alice"), "4711");  // the first line counts
  EXPECT_EQ(LookUpPin(users, "bob"), "1234");
  EXPECT_FALSE(LookUpPin(users, "Alice"));
  ::chmod(users.c_str(), 0640);
  EXPECT_THROW(LookUpPin(users, "alice"), ConfigError);
  ::chmod(users.c_str(), 0600);
  WriteFile(users, "carol\n");
  EXPECT_THROW(LookUpPin(users, "alice"), ConfigError);
  EXPECT_THROW(LookUpPin(dir / "missing", "alice"), ConfigError);
}

TEST(BackendConfig, SchedulerAccountFromItsFiles) {
  TempDir dir;
  WriteFile(dir / "cups-files.conf", "User root\nGroup root\n");
  EXPECT_EQ(SchedulerAccount(dir.Path()).uid, 0u);
  WriteFile(dir / "cups-files.conf", "User no-such-user-here\n");
  EXPECT_THROW(SchedulerAccount(dir.Path()), ConfigError);
}

TEST(Device, DeviceUris) {
  EXPECT_EQ(RealUri("kx4:ipp://printer.example/ipp/print"), "ipp://printer.example/ipp/print");
  EXPECT_EQ(RealUri("KX4:socket://10.0.0.5:9100"), "socket://10.0.0.5:9100");
  EXPECT_FALSE(RealUri("ipp://printer.example/ipp/print"));
  EXPECT_FALSE(RealUri("kx4:kx4:ipp://x/"));  // itself, for ever
  EXPECT_FALSE(RealUri("kx4:../../bin/sh:x"));
  EXPECT_FALSE(RealUri("kx4:"));
  EXPECT_EQ(SchemeOf("Socket://h:9100"), "socket");
  EXPECT_EQ(SchemeOf("a/b:c"), "");

  EXPECT_EQ(WithoutCredentials("ipp://jo:secret@printer.example:631/ipp/print?x=a@b"),
            "ipp://printer.example:631/ipp/print?x=a@b");
  EXPECT_EQ(WithoutCredentials("smb://WORKGROUP/host/q"), "smb://WORKGROUP/host/q");
  EXPECT_EQ(WithoutCredentials("file:///tmp/out"), "file:///tmp/out");

  EXPECT_EQ(FilePath("file:///tmp/out%20one.prn"), "/tmp/out one.prn");
  EXPECT_EQ(FilePath("file:/dev/null"), "/dev/null");
  EXPECT_EQ(FilePath("file://localhost/tmp/x"), "/tmp/x");
  EXPECT_FALSE(FilePath("file://otherhost/tmp/x"));
  EXPECT_FALSE(FilePath("file:relative"));
  EXPECT_FALSE(FilePath("file:///tmp/a%00b"));
  EXPECT_FALSE(FilePath("ipp://host/x"));
}

JobFacts Facts() {
  JobFacts facts;
  facts.user = "alice";
  facts.title = "Quarterly report";
  facts.copies = "2";
  facts.options =
      "media=A4 print-color-mode=color media-type=Glossy "
      "job-originating-host-name=ws-042 application-name=Writer";
  facts.queue = "laser1";
  facts.real_uri = "ipp://jo:secret@printer.example/ipp/print";
  facts.server = "printserver";
  facts.count.format = DataFormat::kPdf;
  facts.count.pages = 3;
  return facts;
}

TEST(Backend, DescribesTheJobFromItsArgumentsOptionsAndData) {
  std::vector<std::string> notes;
  JobRequest request = DescribeJob(Facts(), notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(request.network_user, "alice");
  EXPECT_EQ(request.document, "Quarterly report");
  EXPECT_EQ(request.printer_name, "laser1");
  EXPECT_EQ(request.printer_port, "ipp://printer.example/ipp/print");  // no password
  EXPECT_EQ(request.machine_name, "ws-042");
  EXPECT_EQ(request.process_name, "cups/Writer");
  EXPECT_EQ(request.pages, 3);
  EXPECT_EQ(request.copies, 2);
  EXPECT_TRUE(request.color);
  EXPECT_EQ(request.paper_type, "Glossy");
  EXPECT_EQ(request.paper_size, "A4");
  EXPECT_EQ(request.page_width, 2100);
  EXPECT_EQ(request.page_height, 2970);
  EXPECT_FALSE(request.printed_to_file);
  EXPECT_EQ(request.pin_code, "");
  EXPECT_EQ(request.user_id, -1);
}

TEST(Backend, CopiesAlreadyInTheDataAndPagesNobodyCounted) {
  JobFacts facts = Facts();
  facts.data_multiplied = true;
  facts.real_uri = "file:///tmp/out";
  facts.options = "job-impressions=7";
  facts.count = PageCount{DataFormat::kOther, std::nullopt, "a format without a page counter"};
  std::vector<std::string> notes;
  JobRequest request = DescribeJob(facts, notes);
  EXPECT_EQ(request.copies, 1);
  EXPECT_EQ(request.pages, 7);
  EXPECT_TRUE(request.printed_to_file);
  EXPECT_EQ(request.process_name, "cups");
  EXPECT_EQ(request.machine_name, "printserver");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "pages of unknown data not counted (a format without a page counter); recorded "
            "with the 7 of job-impressions");
  facts.options = "";
  notes.clear();
  EXPECT_EQ(DescribeJob(facts, notes).pages, 1);
  EXPECT_NE(notes.at(0).find("recorded as 1"), std::string::npos);
}

TEST(Backend, FiltersMakeTheCopiesUnlessTheDriverLeavesThemToThePrinter) {
  TempDir dir;
  EXPECT_FALSE(DataMultiplied(false, nullptr));
  EXPECT_FALSE(DataMultiplied(true, nullptr));
  EXPECT_FALSE(DataMultiplied(true, (dir / "missing.ppd").c_str()));
  WriteFile(dir / "plain.ppd", "*PPD-Adobe: \"4.3\"\n");
  EXPECT_TRUE(DataMultiplied(true, (dir / "plain.ppd").c_str()));
  WriteFile(dir / "hw.ppd", "*PPD-Adobe: \"4.3\"\n*cupsManualCopies: False\n");
  EXPECT_FALSE(DataMultiplied(true, (dir / "hw.ppd").c_str()));
  WriteFile(dir / "sw.ppd", "*PPD-Adobe: \"4.3\"\n*cupsManualCopies: True\n");
  EXPECT_TRUE(DataMultiplied(true, (dir / "sw.ppd").c_str()));
}

}  // namespace
}  // namespace kx4::cups
