// The backend under a real scheduler: a private cupsd with its own
// configuration folder, whose backend folder holds the kx4 backend, a queue
// "kx4:file:///<file>" and real jobs submitted with lp, on both engines.
#include <kx4data/Configuration.h>
#include <kx4data/ConnectionSettings.h>
#include <kx4data/Currency.h>
#include <kx4data/DataGlobal.h>
#include <kx4data/KXData.h>
#include <kx4data/Printer.h>
#include <kx4data/Settings.h>
#include <kx4data/User.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TempHive.h"
#include "support/TestDatabase.h"

namespace kx4::test {
namespace {

namespace fs = std::filesystem;

// The program `name` on the PATH or in the system folders; empty if none.
std::string Program(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/bin";
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

// A scheduler of the test's own: configuration, spool, logs and backends
// under one folder, listening on a socket there only.
class PrivateScheduler {
 public:
  // Empty when it runs; otherwise why it cannot.
  std::string Start(const std::string& hive) {
    const std::string cupsd = Program("cupsd");
    const std::string exec = "/usr/lib/cups/daemon/cups-exec";
    if (cupsd.empty() || Program("lp").empty() || Program("lpadmin").empty() ||
        ::access(exec.c_str(), X_OK) != 0)
      return "the CUPS scheduler and clients are not installed (scripts/setup installs them)";
    root_ = dir_.Path();
    for (const char* sub :
         {"etc", "bin", "bin/backend", "spool", "spool/tmp", "cache", "state", "log", "out"})
      fs::create_directories(root_ + "/" + sub);
    ::chmod(root_.c_str(), 0755);
    fs::create_directory_symlink("/usr/lib/cups/daemon", root_ + "/bin/daemon");
    // Run as root, a backend of mode 0700 runs as root, as it will installed.
    const std::string backend = root_ + "/bin/backend/kx4";
    fs::copy_file(KX4_CUPS_BACKEND, backend);
    ::chmod(backend.c_str(), 0700);
    // The scheduler accepts only device URIs whose scheme has a backend.
    fs::copy_file(KX4_FAKE_BACKEND, root_ + "/bin/backend/fake");

    const bool root = ::geteuid() == 0;
    const std::string user = root ? "lp" : ::getpwuid(::geteuid())->pw_name;
    const std::string group = root ? "lp" : ::getgrgid(::getegid())->gr_name;
    WriteFile(root_ + "/etc/cups-files.conf",
              "ServerRoot " + root_ + "/etc\nServerBin " + root_ + "/bin\nRequestRoot " + root_ +
                  "/spool\nTempDir " + root_ + "/spool/tmp\nCacheDir " + root_ +
                  "/cache\nStateDir " + root_ + "/state\nErrorLog " + root_ +
                  "/log/error_log\nAccessLog " + root_ + "/log/access_log\nPageLog " + root_ +
                  "/log/page_log\nUser " + user + "\nGroup " + group +
                  "\nSystemGroup root\nFileDevice No\nSetEnv KX4_HIVE_DIR " + hive + "\n");
    WriteFile(root_ + "/etc/cupsd.conf",
              "Listen " + Socket() +
                  "\nLogLevel debug\nBrowsing No\nWebInterface No\nJobRetryInterval 1\n"
                  "MaxJobTime 60\n<Policy default>\n<Limit All>\nOrder deny,allow\n"
                  "</Limit>\n</Policy>\n");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test
      ::execl(cupsd.c_str(), cupsd.c_str(), "-f", "-c", (root_ + "/etc/cupsd.conf").c_str(), "-s",
              (root_ + "/etc/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      if (Client("lpstat", {"-r"}).out.find("is running") != std::string::npos)
        return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "the private scheduler did not start: " + Log();
  }

  ~PrivateScheduler() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  std::string Socket() const { return root_ + "/cups.sock"; }
  std::string Out(const std::string& name) const { return root_ + "/out/" + name; }
  std::string Log() const { return ReadFile(root_ + "/log/error_log"); }

  ChildResult Client(const std::string& name, std::vector<std::string> args) const {
    args.insert(args.begin(), Program(name));
    return RunChild(args, {"CUPS_SERVER=" + Socket()}, {}, std::string());
  }

  // Submits a job and waits until the scheduler is done with it.
  std::string Print(const std::string& user, std::vector<std::string> args) {
    args.insert(args.begin(), {"-U", user});
    ChildResult lp = Client("lp", args);
    EXPECT_EQ(lp.status, 0) << lp.err;
    for (int i = 0; i < 300; ++i) {
      if (Client("lpstat", {"-o"}).out.empty())
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(Client("lpstat", {"-o"}).out, "") << Log();
    return lp.out;
  }

 private:
  TempDir dir_;
  std::string root_;
  pid_t pid_ = -1;
};

std::string PdfOfPages(int pages) {
  // A minimal PDF whose page tree qpdf can read back (with a repaired table).
  std::string kids;
  std::string objects;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
    objects += std::to_string(3 + i) +
               " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n";
  }
  return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [" +
         kids + "] /Count " + std::to_string(pages) + " >> endobj\n" + objects +
         "trailer << /Root 1 0 R >>\n%%EOF\n";
}

class CupsServer : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure())
      return;
    // The backend finds the database through the machine-wide settings.
    ConnectionSettings settings;
    settings.SetServer(db().Server());
    // As installed, the backend's home is not the test's: the embedded
    // database goes by its absolute path.
    settings.SetDatabase(IsSqlite() ? std::string(std::getenv("XDG_DATA_HOME")) + "/kestrix/" +
                                          db().Database() + ".db"
                                    : db().Database());
    settings.SetNTAuthenticate(true);
    settings.Store(true);
    ASSERT_FALSE(settings.Connect(session_));
    ASSERT_FALSE(session_.GetAuthorization());
  }

  int32_t AddUser(const std::string& name, const std::string& pin, const char* quota) {
    User user;
    user.SetName(name);
    user.SetPinCode(pin);
    user.SetUseQuota(true);
    user.SetQuotaRemaining(Currency::Parse(quota));
    EXPECT_FALSE(user.Save(session_));
    return user.Id();
  }

  std::string Quota(int32_t id) {
    User user;
    EXPECT_FALSE(user.Load(session_, id));
    return user.QuotaRemaining().ToString();
  }

  kx4::testing::TempHive hive_;
  KXData session_;
};

TEST_P(CupsServer, RealJobsAreRecordedChargedAndRefused) {
  PrivateScheduler scheduler;
  if (std::string why = scheduler.Start(hive_.Dir()); !why.empty())
    GTEST_SKIP() << why;

  // Reference data: a page-priced configuration with a page limit and a
  // colour surcharge, the printer on the queue's real device, two users.
  const std::string out = scheduler.Out("office.prn");
  Configuration office;
  office.SetName("Office");
  office.SetUnitMeasureId(1);
  office.SetUnitCost(Currency::Parse("0.10"));
  office.SetMaxPages(20);
  office.SetMaxError("Jobs over 20 pages go to the print room.");
  office.SetColorModifier(200);
  ASSERT_FALSE(office.Save(session_));
  Printer printer;
  printer.SetName("Office laser");
  printer.SetPort("file://" + out);
  printer.SetConfigurationId(office.Id());
  ASSERT_FALSE(printer.Save(session_));
  std::shared_ptr<Settings> settings;
  ASSERT_FALSE(DataGlobal().GetSettings(session_, settings));
  settings->SetCancelMaxPage(true);
  ASSERT_FALSE(settings->Save(session_));
  const int32_t alice = AddUser("Alice", "1111", "10");
  const int32_t bob = AddUser("Bob", "2222", "0.05");

  const std::string users = hive_.Dir() + "/cups-users";
  WriteFile(users, "alice 1111\nbob 2222\n");
  ::chmod(users.c_str(), 0600);
  WriteFile(hive_.Dir() + "/cups.conf",
            "AllowFile yes\nRefuseOverQuota yes\nUserFile " + users + "\n");

  ChildResult add = scheduler.Client("lpadmin", {"-p", "office", "-E", "-v", "kx4:file://" + out});
  ASSERT_EQ(add.status, 0) << add.err;

  TempDir files;
  const std::string three = files / "three.pdf";
  WriteFile(three, PdfOfPages(3));
  scheduler.Print("alice",
                  {"-d", "office", "-t", "Three pages", "-n", "2", "-o", "media=A4", three});
  EXPECT_EQ(ReadFile(out), ReadFile(three));

  const std::string postscript = files / "two.ps";
  WriteFile(postscript,
            "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%Page: 1 1\nshowpage\n"
            "%%Page: 2 2\nshowpage\n%%EOF\n");
  scheduler.Print("alice", {"-d", "office", "-t", "Slides", postscript});
  EXPECT_EQ(ReadFile(out), ReadFile(postscript));

  const std::string one = files / "one.pdf";
  WriteFile(one, PdfOfPages(1));
  scheduler.Print("alice", {"-d", "office", "-t", "Poster", "-o", "print-color-mode=color", one});
  EXPECT_EQ(ReadFile(out), ReadFile(one));

  // Refused jobs never reach the device.
  fs::remove(out);
  const std::string many = files / "many.pdf";
  WriteFile(many, PdfOfPages(25));
  scheduler.Print("alice", {"-d", "office", "-t", "Thesis", many});
  EXPECT_FALSE(fs::exists(out));
  EXPECT_NE(scheduler.Log().find("Jobs over 20 pages go to the print room."), std::string::npos);
  scheduler.Print("bob", {"-d", "office", "-t", "Too dear", one});
  EXPECT_FALSE(fs::exists(out));

  // A user nobody mapped prints without a user, and without a charge.
  scheduler.Print("carol", {"-d", "office", "-t", "Memo", one});
  EXPECT_EQ(ReadFile(out), ReadFile(one));

  auto connection = Connect();
  auto jobs = Query(connection,
                    "SELECT Document, UserId, NetworkUser, PrinterName, PrinterPort, ProcessName, "
                    "Pages, Copies, PaperSize, PageWidth, PageHeight, Color, CostPerUnit, "
                    "ConfigName, PrintedToFile FROM tblPrintJobs ORDER BY PrintJobId");
  struct Row {
    std::string document;
    int32_t user;
    std::string network_user;
    int pages;
    int copies;
    std::string paper_size;
    bool color;
    std::string cost_per_unit;
  };
  const std::vector<Row> expected = {
      {"Three pages", alice, "alice", 3, 2, "A4", false, "0.1"},
      {"Slides", alice, "alice", 2, 1, "", false, "0.1"},
      {"Poster", alice, "alice", 1, 1, "", true, "0.2"},
      {"Memo", -1, "carol", 1, 1, "", false, "0.1"},
  };
  for (const Row& row : expected) {
    ASSERT_FALSE(jobs->Eof()) << "missing " << row.document;
    EXPECT_EQ(jobs->Fields("Document").Value().ToString(), row.document);
    const Variant user = jobs->Fields("UserId").Value();
    EXPECT_EQ(user.IsNull() ? -1 : user.ToLong(), row.user) << row.document;
    EXPECT_EQ(jobs->Fields("NetworkUser").Value().ToString(), row.network_user);
    EXPECT_EQ(jobs->Fields("PrinterName").Value().ToString(), "office");
    EXPECT_EQ(
        jobs->Fields("PrinterPort").Value().ToString(), "FILE://" + [&] {
          std::string upper = out;
          for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          return upper;
        }());
    EXPECT_EQ(jobs->Fields("ProcessName").Value().ToString(), "CUPS");
    EXPECT_EQ(jobs->Fields("Pages").Value().ToLong(), row.pages) << row.document;
    EXPECT_EQ(jobs->Fields("Copies").Value().ToLong(), row.copies) << row.document;
    const Variant size = jobs->Fields("PaperSize").Value();
    EXPECT_EQ(size.IsNull() ? "" : size.ToString(), row.paper_size) << row.document;
    if (row.paper_size == "A4") {
      EXPECT_EQ(jobs->Fields("PageWidth").Value().ToLong(), 2100);
      EXPECT_EQ(jobs->Fields("PageHeight").Value().ToLong(), 2970);
    }
    EXPECT_EQ(jobs->Fields("Color").Value().ToBoolean(), row.color) << row.document;
    EXPECT_EQ(jobs->Fields("CostPerUnit").Value().ToCurrency().ToString(), row.cost_per_unit)
        << row.document;
    EXPECT_EQ(jobs->Fields("ConfigName").Value().ToString(), "Office");
    EXPECT_TRUE(jobs->Fields("PrintedToFile").Value().ToBoolean());
    jobs->MoveNext();
  }
  EXPECT_TRUE(jobs->Eof()) << "a refused job was recorded: "
                           << jobs->Fields("Document").Value().ToString();
  // 0.60 + 0.20 + 0.20 charged; Bob's job was refused before any charge.
  EXPECT_EQ(Quota(alice), "9");
  EXPECT_EQ(Quota(bob), "0.05");
}

TEST_P(CupsServer, ExistingQueuesAreWrappedAndUnwrapped) {
  PrivateScheduler scheduler;
  if (std::string why = scheduler.Start(hive_.Dir()); !why.empty())
    GTEST_SKIP() << why;
  const std::string server = "CUPS_SERVER=" + scheduler.Socket();
  ASSERT_EQ(scheduler.Client("lpadmin", {"-p", "front", "-v", "fake://printer.invalid/q"}).status,
            0);
  auto kx4 = [&](const std::string& verb, const std::string& queue) {
    return RunChild({KX4_TOOL, "cups", verb, queue}, {server});
  };
  auto device = [&] { return scheduler.Client("lpstat", {"-v", "front"}).out; };
  EXPECT_EQ(kx4("wrap", "front").out, "Queue front now records its jobs.\n");
  EXPECT_EQ(device(), "device for front: kx4:fake://printer.invalid/q\n");
  EXPECT_EQ(kx4("wrap", "front").out, "Queue front already records its jobs.\n");
  EXPECT_EQ(kx4("unwrap", "front").out, "Queue front no longer records its jobs.\n");
  EXPECT_EQ(device(), "device for front: fake://printer.invalid/q\n");
  ChildResult missing = kx4("wrap", "missing");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("kx4: "), std::string::npos) << missing.err;
  ChildResult wrapped =
      RunChild({KX4_TOOL, "cups", "add-queue", "twice", "kx4:ipp://x/"}, {server});
  EXPECT_EQ(wrapped.status, 1);
  EXPECT_EQ(wrapped.err, "kx4: give the printer's own device URI, without kx4:\n");
}

// The backend run directly, as the scheduler runs it, in front of a stand-in
// for a real backend.
TEST_P(CupsServer, TheRealBackendGetsTheJobAsTheSchedulerWouldGiveIt) {
  ChildResult discovery = RunChild({KX4_CUPS_BACKEND});
  EXPECT_EQ(discovery.status, 0);
  EXPECT_EQ(discovery.out, "");  // lists nothing, so device listings stay fast

  TempDir serverbin;
  ::chmod(serverbin.Path().c_str(), 0755);
  fs::create_directory(serverbin / "backend");
  const std::string fake = serverbin / "backend/fake";
  fs::copy_file(KX4_FAKE_BACKEND, fake);
  ::chmod(fake.c_str(), 0755);

  Configuration shop;
  shop.SetName("Shop");
  shop.SetUnitMeasureId(1);
  shop.SetUnitCost(Currency::Parse("0.05"));
  ASSERT_FALSE(shop.Save(session_));
  ASSERT_FALSE(shop.SetAsUnlistedPrinterConfig(session_));
  const std::vector<std::string> environment = {"DEVICE_URI=kx4:fake://jo:secret@printer.example/q",
                                                "CUPS_SERVERBIN=" + serverbin.Path(),
                                                "PRINTER=front", "REMOTE_HOST=ws-042"};
  const std::string data = "%!PS\nshowpage showpage\n";
  auto run = [&](const std::string& status) {
    std::vector<std::string> env = environment;
    env.push_back("FAKE_STATUS=" + status);
    return RunChild({KX4_CUPS_BACKEND, "7", "dora", "Notes", "3", "media=A5"}, env, {}, data);
  };

  ChildResult printed = run("0");
  ASSERT_EQ(printed.status, 0) << printed.err;
  const bool root = ::geteuid() == 0;
  const std::string user =
      root ? std::to_string(::getpwnam("lp")->pw_uid) : std::to_string(::geteuid());
  EXPECT_EQ(printed.out,
            "argv0=fake://printer.example/q\nargv1=7\nargv2=dora\nargv3=Notes\nargv4=3\n"
            "argv5=media=A5\nDEVICE_URI=fake://jo:secret@printer.example/q\nuid=" +
                user + "\ndata=" + data + "\n");
  // Its own exit status, and a failed print is not charged or recorded.
  ChildResult failed = run("6");
  EXPECT_EQ(failed.status, 6);
  if (root) {
    // A backend others may not run stays root, as under the scheduler.
    ::chmod(fake.c_str(), 0700);
    EXPECT_NE(run("0").out.find("\nuid=0\n"), std::string::npos);
  }

  auto jobs = Query(Connect(),
                    "SELECT PrinterName, PrinterPort, MachineName, Pages, Copies, PaperSize, "
                    "ConfigName FROM tblPrintJobs ORDER BY PrintJobId");
  ASSERT_FALSE(jobs->Eof());
  EXPECT_EQ(jobs->Fields("PrinterName").Value().ToString(), "front");
  EXPECT_EQ(jobs->Fields("PrinterPort").Value().ToString(), "FAKE://PRINTER.EXAMPLE/Q");
  EXPECT_EQ(jobs->Fields("MachineName").Value().ToString(), "ws-042");
  EXPECT_EQ(jobs->Fields("Pages").Value().ToLong(), 2);
  EXPECT_EQ(jobs->Fields("Copies").Value().ToLong(), 3);
  EXPECT_EQ(jobs->Fields("PaperSize").Value().ToString(), "A5");
  EXPECT_EQ(jobs->Fields("ConfigName").Value().ToString(), "Shop");
  jobs->MoveNext();
  EXPECT_EQ(jobs->Eof(), !root) << "the failed print was recorded";
}

KX4_INSTANTIATE_ENGINES(CupsServer);

}  // namespace
}  // namespace kx4::test
