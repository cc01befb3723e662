// Start-up of the CNC manager: the user-data and machine folders chosen by the command line, the refusals of the
// folder step, the "Files Check" question with its Continue and Abort, and the options the managers take.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <memory>
#include <stdexcept>
#include <vector>

#include "MachineTestSupport.h"
#include "vxCNCManagerServices.h"
#include "vxWorkOrderManager.h"

using namespace mmtest;

namespace {

// Folders the first test expects below each machine folder after the folder step. They are bare
// names, so the path they are appended to must already end in "/".
const char* const kSubFolders[] = {"backup", "customize", "macros", "media", "run", "vm", "work-orders"};

// InitAndCheckPaths is called directly rather than through Start, so only the folder step runs.
// Each case builds its own MachineEnv and reads every expected path relative to that environment's
// user-data folder.
TEST(CNCManagerStartUp, MachineFolderFromTheCommandLine) {
  struct Case {
    QStringList Args;
    QString Folder;  // below the user-data folder
    QString Machine;
  };
  // Without the option the name is VelmoraCNC. The option's own name matches in either case, and a
  // %demo% or %custom% prefix moves the folder below extra/. "/machine=%%DEMO%%/Plasma/" shows
  // that doubled percent signs and a trailing slash are accepted too: the folder is
  // extra/demo-machines/Plasma/ and the machine name just Plasma.
  const Case cases[] = {
      {{}, "machines/VelmoraCNC/", "VelmoraCNC"},
      {{"/machine=Mill 2"}, "machines/Mill 2/", "Mill 2"},
      {{"/MACHINE=Lathe"}, "machines/Lathe/", "Lathe"},
      {{"/machine=%demo%/Mill"}, "extra/demo-machines/Mill/", "Mill"},
      {{"/machine=%%DEMO%%/Plasma/"}, "extra/demo-machines/Plasma/", "Plasma"},
      {{"/machine=%Custom%/Router"}, "extra/custom-machines/Router/", "Router"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    MachineEnv env;
    env.Create(c.Args);
    ASSERT_EQ(env.Manager->InitAndCheckPaths(), csur_Ok);
    const QString folder = env.UserData() + c.Folder;
    EXPECT_EQ(env.Manager->MachinePath(), folder);
    EXPECT_EQ(env.Manager->Machine(), c.Machine);
    EXPECT_EQ(env.Manager->UserDataPath(), env.UserData());
    for (const char* sub : kSubFolders) EXPECT_TRUE(QFileInfo(folder + sub).isDir()) << sub;
    EXPECT_EQ(env.Manager->MachineRunPath(), folder + "run/");
    EXPECT_EQ(env.Manager->MachineWorkOrdersPath(), folder + "work-orders/");
    EXPECT_TRUE(QFileInfo(env.Manager->SamplesPath()).isDir());
    // Unlike the run and work-orders paths above, this one carries no trailing "/", so code that
    // appends a name to it has to add the separator.
    EXPECT_EQ(env.Manager->SamplesPath(), env.UserData() + "samples");
    EXPECT_TRUE(env.Boxes.Errors.empty());
  }
}

// Each row sets up one obstacle, by an argument, a prepared file or the OpenGL answer. All of it
// is in place before InitAndCheckPaths runs, and exactly one error box must result, so a refusal
// may not be followed by a second message from a later step.
TEST(CNCManagerStartUp, FolderStepRefusalsShowTheirBoxAndEndTheProgram) {
  struct Case {
    QStringList Args;
    std::function<void(MachineEnv&)> Prepare;
    bool OpenGL;
    QString Title;
    QString Content;
  };
  const auto none = [](MachineEnv&) {};
  // Both kinds of slash are refused, and so are two consecutive dots, even inside a name such as
  // "x..y" that would not climb anywhere. An empty value is refused as well; it does not count as
  // a missing option, which would select VelmoraCNC.
  const Case cases[] = {
      {{"/machine=a/b"}, none, true, "Directory creation error", "Impossible to create machine directory"},
      {{"/machine=a\\b"}, none, true, "Directory creation error", "Impossible to create machine directory"},
      {{"/machine=.."}, none, true, "Directory creation error", "Impossible to create machine directory"},
      {{"/machine=x..y"}, none, true, "Directory creation error", "Impossible to create machine directory"},
      {{"/machine="}, none, true, "Directory creation error", "Impossible to create machine directory"},
      {{"/machine=M"},
       [](MachineEnv& e) {
         // The machine folder itself is made first, so the step gets past it and fails only at the
         // vm subfolder, which the message then names. A failed ASSERT in this lambda leaves the
         // lambda only; the case would still run on, with the failure recorded.
         QDir().mkpath(e.MachineFolder("M"));
         QFile f(e.MachineFolder("M") + "vm");
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));  // a file where the folder belongs
       },
       true,
       "Directory creation error",
       "Impossible to create machine vm directory"},
      {{}, none, false, "Missing OpenGL Drivers", "OpenGL drivers are missing or not correctly installed !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    MachineEnv env;
    // Capturing by reference is fine here because the cases array outlives the environment made in
    // this pass of the loop.
    env.Services.OpenGLAvailable = [&c]() { return c.OpenGL; };
    c.Prepare(env);
    env.Create(c.Args);
    EXPECT_EQ(env.Manager->InitAndCheckPaths(), csur_EndProgram);
    ASSERT_EQ(env.Boxes.Errors.size(), 1u);
    EXPECT_EQ(env.Boxes.Errors[0].Title, c.Title);
    EXPECT_EQ(env.Boxes.Errors[0].Instruction, "Press OK button to quit application");
    EXPECT_EQ(env.Boxes.Errors[0].Content, c.Content);
    EXPECT_FALSE(env.Boxes.Errors[0].ExpandedText.isEmpty());
  }
  // Nothing of a refused name was made, not even outside the user-data folder.
  MachineEnv env;
  // Taken literally below machines/, two steps up would leave the user-data folder, hence the look
  // into env.Dir. The absent machines folder shows that the name is refused before any folder is
  // made for it.
  env.Create({"/machine=../../escape"});
  EXPECT_EQ(env.Manager->InitAndCheckPaths(), csur_EndProgram);
  EXPECT_FALSE(QFileInfo(env.Dir.path() + "/escape").exists());
  EXPECT_FALSE(QFileInfo(env.UserData() + "machines").exists());
}

TEST(CNCManagerStartUp, MissingUserDataFolder) {
  MachineEnv env;
  // The command line is put in place before the manager is built. It names a folder that nobody
  // creates, and the step has to report it missing instead of making it.
  env.Line = std::make_unique<ScopedCommandLine>(QStringList{"/user_data_path=" + env.Dir.path() + "/absent"});
  env.Manager = std::make_unique<TCNCManager>(env.Services);
  EXPECT_EQ(env.Manager->InitAndCheckPaths(), csur_EndProgram);
  ASSERT_EQ(env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(env.Boxes.Errors[0].Title, "Directory finding error");
  EXPECT_EQ(env.Boxes.Errors[0].Content, "Could not find user documents folder location");
}

// Builds the exact text that the box content is compared with. "\\n" is a literal backslash
// followed by n, whereas "\r\n" in the closing part is a real line break; swapping them would
// break the comparison. For "Tools Library" the loop adds " - Tools Library" and then those two
// literal characters.
QString FilesCheckContent(const QStringList& Names) {
  QString c = "The Control Software was not able to find or load following files: \\n\\n";
  for (const QString& n : Names) c += " - " + n + "\\n";
  return c +
         "\r\nContinue: Default files will be created BUT LOSING the corrupted files.\r\n\r\n"
         "Abort: Abort program TO KEEP the old files for technical checkings.";
}

// Only composes paths and touches no disk, so it can be built before the folder exists. Folder
// must end in "/". All() keeps the order in which the question lists the files.
struct MachineFiles {
  QString Settings, Tools, Parameters, Messages;
  explicit MachineFiles(const QString& Folder)
      : Settings(Folder + "settings.xml"),
        Tools(Folder + "velmoracnc1.ctf"),
        Parameters(Folder + "velmoracnc1.cpf"),
        Messages(Folder + "velmoracnc1.ini") {}
  QStringList All() const { return {Settings, Tools, Parameters, Messages}; }
};

// Three starts share one environment, so each finds the files the previous one left: first none,
// then all four, then two.
TEST(CNCManagerStartUp, FilesCheckListsTheFilesThatDoNotLoadAndContinueWritesDefaults) {
  MachineEnv env;
  const MachineFiles files(env.MachineFolder());
  ASSERT_EQ(env.Start(), csur_Ok);
  ASSERT_EQ(env.Boxes.Custom.size(), 1u);
  // This reference is valid only until Boxes.Custom is cleared for the second start.
  const TCustomMessageRequest& box = env.Boxes.Custom[0];
  EXPECT_EQ(box.Title, "Files Check");
  EXPECT_EQ(box.Instruction, "Select desired option:");
  EXPECT_EQ(box.Content,
            FilesCheckContent({"Board Settings", "Tools Library", "Parameters Library", "Custom Messages"}));
  EXPECT_EQ(box.Buttons, QStringList({"Continue", "Abort"}));
  EXPECT_EQ(box.Icon, tiInformation);
  for (const QString& f : files.All()) EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
  EXPECT_TRUE(env.Manager->UpdateTimerEnabled());
  EXPECT_TRUE(QFileInfo(env.MachineFolder() + "velmoracnc1.log").isFile());

  // The next start finds every file: no question.
  env.Boxes.Custom.clear();
  ASSERT_EQ(env.Start(), csur_Ok);
  EXPECT_TRUE(env.Boxes.Custom.empty());

  // Two files gone: one question naming them in the fixed order; only they are written again.
  QFile::remove(files.Tools);
  QFile::remove(files.Settings);
  // The backup copies go too, so that no earlier copy of the two files is left in either folder
  // for the start to find.
  QFile::remove(env.MachineFolder() + "backup/settings.xml");
  QFile::remove(env.MachineFolder() + "backup/velmoracnc1.ctf");
  const QByteArray messages = ReadAll(files.Messages);
  ASSERT_EQ(env.Start(), csur_Ok);
  ASSERT_EQ(env.Boxes.Custom.size(), 1u);
  // The tools file was removed first, yet the board settings are named first: the order does not
  // depend on how the files went missing.
  EXPECT_EQ(env.Boxes.Custom[0].Content, FilesCheckContent({"Board Settings", "Tools Library"}));
  EXPECT_TRUE(QFileInfo(files.Settings).isFile());
  EXPECT_TRUE(QFileInfo(files.Tools).isFile());
  EXPECT_EQ(ReadAll(files.Messages), messages);
}

// The answer is an index into the buttons Continue and Abort, so 1 is Abort and -1 is neither
// button. Both must end the start.
TEST(CNCManagerStartUp, AnyAnswerButContinueEndsTheProgramAndKeepsTheOldFiles) {
  for (int answer : {1, -1}) {
    SCOPED_TRACE(answer);
    MachineEnv env;
    const MachineFiles files(env.MachineFolder());
    QDir().mkpath(env.MachineFolder());
    const QByteArray damaged = "<?xml version=\"1.0\"?><controller_settings_root><truncated";
    {
      // The inner block closes the file, which flushes the damaged bytes to disk before Start
      // reads them.
      QFile f(files.Settings);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(damaged);
    }
    env.Boxes.Answer = answer;
    EXPECT_EQ(env.Start(), csur_EndProgram);
    EXPECT_EQ(env.Boxes.Custom.size(), 1u);
    EXPECT_FALSE(env.Manager->UpdateTimerEnabled());
    env.Stop();  // destroying the manager writes nothing either
    EXPECT_EQ(ReadAll(files.Settings), damaged);
    // The three files that were missing must stay missing, which shows that no default is written
    // before the question is answered.
    for (const QString& f : {files.Tools, files.Parameters, files.Messages})
      EXPECT_FALSE(QFileInfo(f).exists()) << f.toStdString();
  }
}

// Machine files that are no regular files (here FIFOs nobody writes) are refused at once as damaged ones: the start
// neither waits on them nor reads them without end, the question names them, and Continue writes regular files.
TEST(CNCManagerStartUp, MachineFilesThatAreNoRegularFilesAreRefusedAsDamagedOnes) {
  MachineEnv env;
  const MachineFiles files(env.MachineFolder());
  ASSERT_TRUE(QDir().mkpath(env.MachineFolder()));
  // Keeps the FIFO objects alive past Start, so that their watchdog flags can still be read
  // afterwards.
  std::vector<std::unique_ptr<TUnwrittenFifo>> fifos;
  for (const QString& f : files.All()) {
    fifos.push_back(std::make_unique<TUnwrittenFifo>(f));
    ASSERT_TRUE(fifos.back()->Made) << f.toStdString();
  }
  TLogCapture log;
  ASSERT_EQ(env.Start(), csur_Ok);
  for (const auto& fifo : fifos) EXPECT_FALSE(fifo->ReleasedByWatchdog);
  ASSERT_EQ(env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(env.Boxes.Custom[0].Content,
            FilesCheckContent({"Board Settings", "Tools Library", "Parameters Library", "Custom Messages"}));
  for (const QString& f : files.All()) {
    EXPECT_TRUE(log.HasLineWith({f, "not a regular file but a FIFO"})) << f.toStdString() << "\n" << log.Dump();
    // isFile is false for a FIFO, so this passes only once a regular file has taken its place.
    EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
  }
}

TEST(CNCManagerStartUp, OptionsTakenByTheManagers) {
  MachineEnv env;
  ASSERT_EQ(env.Start(), csur_Ok);
  EXPECT_EQ(env.Manager->InterpBufferSize(), 2000u);
  EXPECT_EQ(env.Manager->InterpSampleTime(), 4u);
  EXPECT_EQ(env.Manager->OpenSSLDLLPath(), CmdLine().ProgramFolder + "openssl.64/");

  // Options belong to one start. The 500 and 2 given here must not survive into the next start,
  // whose unusable values bring back 2000 and 4.
  ASSERT_EQ(env.Start({"/ibs=500", "/ist=2"}), csur_Ok);
  EXPECT_EQ(env.Manager->InterpBufferSize(), 500u);
  EXPECT_EQ(env.Manager->InterpSampleTime(), 2u);
  ASSERT_EQ(env.Start({"/ibs=0", "/ist=11"}), csur_Ok);  // out of range: the defaults
  EXPECT_EQ(env.Manager->InterpBufferSize(), 2000u);
  EXPECT_EQ(env.Manager->InterpSampleTime(), 4u);
}

TEST(CNCManagerStartUp, WorkOrdersAreLoadedFromTheMachineFolder) {
  MachineEnv env;
  TWorkOrder order;
  order.Data.OrderState = wost_Active;  // saved while active: after a restart it is ready and nothing is active
  ASSERT_TRUE(QDir().mkpath(env.MachineFolder() + "work-orders/A1"));
  // Only the state is set on the order, so the code "A1" expected below has to come from where the
  // file lies. The folder is made beforehand, and the file is saved before Start, which does the
  // loading.
  ASSERT_TRUE(order.SaveToFile(env.MachineFolder() + "work-orders/A1/A1.xml"));
  ASSERT_EQ(env.Start(), csur_Ok);
  TWorkOrderManager* orders = env.Manager->WorkOrderManager()->Manager();
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->PersistentMode(), wopm_All);
  EXPECT_EQ(orders->WorkOrdersPath(), env.Manager->MachineWorkOrdersPath());
  EXPECT_EQ(orders->GetOrderCodes(), QStringList{"A1"});
  EXPECT_EQ(orders->GetValueOrderState("A1"), wost_Ready);
  EXPECT_TRUE(env.Manager->WorkOrderManager()->ActiveOrderCode().isEmpty());
}

TEST(CNCManagerStartUp, OperatorAccessoryIsOptional) {
  int created = 0;
  MachineEnv env;
  // The counter goes up before the throw, so it counts attempts, not successes. The explicit
  // return type is needed because the lambda has no return statement to deduce it from.
  env.Services.CreatePendixManager = [&created]() -> std::unique_ptr<IPendixManagerLink> {
    ++created;
    throw std::runtime_error("no HID subsystem");
  };
  ASSERT_EQ(env.Start(), csur_Ok);
  EXPECT_EQ(created, 1);
  // The exception costs only the accessory: the start still succeeds, but the pointer stays null,
  // so code using it has to check.
  EXPECT_EQ(env.Manager->PendixManager(), nullptr);
  ASSERT_EQ(env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(env.Boxes.Errors[0].Title, "HID Accessory initialization error");
  EXPECT_EQ(env.Boxes.Errors[0].Instruction, "Press OK button to continue application");
  EXPECT_TRUE(env.Manager->UpdateTimerEnabled());

  env.Boxes.Errors.clear();
  ASSERT_EQ(env.Start({"/disable_hid_management"}), csur_Ok);
  // The count is still 1, so the option skips the creation altogether and does not merely hide its
  // error box.
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(env.Boxes.Errors.empty());
}

}  // namespace
