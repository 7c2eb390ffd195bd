/*
 * Tests for the session list, sessions, databases, the password dialog, the component message
 * table and directory-name checks. The default session and the session list are process-wide state
 * that every test shares. Each test must therefore leave one inactive default session behind with
 * the engine stopped, and the fixture's TearDown checks this. The password tests first create an
 * encrypted table, then open it through a session so that the engine's password question reaches
 * that session. One test runs in a fresh child process so that it can see a session list with
 * nothing in it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "engine/dataset/ComponentMessages.h"
#include "engine/table/DataFile.h"
#include "engine/dataset/DbDatabase.h"
#include "engine/base/DbEngineError.h"
#include "engine/dataset/DbPasswordDialog.h"
#include "engine/base/DbSession.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/DbSessionList.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;

// The message a call raised as the platform's database error; "" when none.
std::string ErrorOf(const std::function<void()>& work) {
    // Only data::EDatabaseError is caught, so any other exception escapes and fails the calling
    // test.
    try {
        work();
    } catch (const data::EDatabaseError& e) {
        return e.what();
    }
    return "";
}

// A dataset component's side of automatic naming.
class NamedClient : public data::TComponent, public TDbSessionClient {
public:
    using data::TComponent::TComponent;
    // Automatic naming writes the generated name through SetSessionName, and the tests read it
    // back here.
    const std::string& SessionName() const override { return name_; }
    void SetSessionName(const std::string& name) override { name_ = name; }

private:
    // Starts as "Default", so a test can tell that automatic naming has changed it.
    std::string name_ = "Default";
};

// The process's sessions back as they were: the default inactive, without
// a private directory, its engine stopped; a scratch directory.
class SessionComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and the process id keep the directory apart from other tests and
        // concurrent runs, e.g. "orrisel-sessions-SessionNameRules-4321" under the temp directory.
        dir_ = fs::temp_directory_path() /
               ("orrisel-sessions-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Clearing the prompt and deactivating the default come first: as the second test shows,
        // deactivating the default also deactivates every other session and stops the engine.
        SetPasswordPrompt({});
        Session().SetActive(false);
        Session().SetPrivateDir("");
        Session().OnPassword = nullptr;
        // Only the default may remain, so any session a test creates must be destroyed (by scope
        // or by its owner) before TearDown runs.
        EXPECT_EQ(Sessions().Count(), 1) << "a test left a session behind";
        EXPECT_FALSE(EngineStarted());
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(SessionComponentTest, TheListStartsWithTheDefaultSessionAndFindsNamesIgnoringCase) {
    TDbSession& def = Session();
    EXPECT_EQ(def.SessionName(), "Default");
    EXPECT_TRUE(def.IsDefault());
    EXPECT_FALSE(def.Active());
    // An empty name resolves to the default session, and lookups ignore letter case.
    EXPECT_EQ(Sessions().FindSession(""), &def);
    EXPECT_EQ(Sessions().FindSession("dEFAULT"), &def);
    EXPECT_EQ(Sessions().FindSession("Other"), nullptr);
    EXPECT_EQ(ErrorOf([] { Sessions().GetSession("Other"); }), "Session name Other is not valid.");
    // The engine version is fixed; SetEngineVersion on another session leaves it at "1.18".
    EXPECT_EQ(def.EngineVersion(), "1.18");
    TDbSession other(nullptr);
    other.SetEngineVersion("2.0");
    EXPECT_EQ(other.EngineVersion(), "1.18");
    EXPECT_FALSE(other.IsDefault());
    // The list counts `other` while it is in scope; it is gone again before TearDown checks for 1.
    EXPECT_EQ(Sessions().Count(), 2);
}

TEST_F(SessionComponentTest, ASecondSessionActivatesTheDefaultFirstAndHasItsOwnEngineSession) {
    auto work = std::make_unique<TDbSession>(nullptr);
    work->SetSessionName("Work");
    std::vector<std::string> started;
    Session().OnStartup = [&](TDbSession& s) { started.push_back(s.SessionName()); };
    work->OnStartup = [&](TDbSession& s) { started.push_back(s.SessionName()); };
    // Activating a non-default session also activates the default. The recorded order is "Work"
    // then "Default".
    work->SetActive(true);
    EXPECT_EQ(started, (std::vector<std::string>{"Work", "Default"}));
    ASSERT_TRUE(Session().Active());
    EXPECT_TRUE(EngineStarted());
    EXPECT_NE(work->EngineSession(), Session().EngineSession());
    // After activation, the newest session's engine session is the current one.
    EXPECT_EQ(CurrentEngineSession(), work->EngineSession());

    // Locking makes a session's engine session current; re-entrant.
    Session().Lock();
    EXPECT_EQ(CurrentEngineSession(), Session().EngineSession());
    // Lock nests, and every Lock needs a matching Unlock.
    Session().Lock();
    Session().Unlock();
    Session().Unlock();
    work->Lock();
    EXPECT_EQ(CurrentEngineSession(), work->EngineSession());
    work->Unlock();

    // Deactivating a non-default session leaves the engine running and makes the default's engine
    // session current again.
    work->SetActive(false);
    EXPECT_TRUE(EngineStarted());
    EXPECT_EQ(CurrentEngineSession(), Session().EngineSession()) << "the default's engine session is current again";
    work->SetActive(true);
    // Deactivating the default forces every other active session inactive and stops the engine.
    Session().SetActive(false);
    EXPECT_FALSE(EngineStarted());
    EXPECT_FALSE(work->Active()) << "no session outlives the engine";
    // The handler captures the local `started`, so it must be cleared before the vector goes out
    // of scope.
    Session().OnStartup = nullptr;
}

TEST_F(SessionComponentTest, SessionNameRules) {
    TDbSession work(nullptr);
    // A session other than the default cannot become active without a name.
    EXPECT_EQ(ErrorOf([&] { work.SetActive(true); }), "Session name is missing.");
    EXPECT_FALSE(work.Active());
    // Session names are unique regardless of letter case.
    EXPECT_EQ(ErrorOf([&] { work.SetSessionName("DEFAULT"); }), "Session name DEFAULT already exists.");
    work.SetSessionName("Work");
    work.SetActive(true);
    // While the session is active, both its name and its automatic-naming switch are fixed.
    EXPECT_EQ(ErrorOf([&] { work.SetSessionName("Other"); }), "Cannot perform this operation on an active session.");
    EXPECT_EQ(ErrorOf([&] { work.SetAutoSessionName(true); }), "Cannot perform this operation on an active session.");
    EXPECT_EQ(work.SessionName(), "Work");
}

// Automatic names take the form component Name + "_" + the lowest free number. The new name
// reaches the clients and databases that share the session's owner.
TEST_F(SessionComponentTest, AutomaticNamesTakeTheLowestFreeNumber) {
    data::TComponent form1, form2, form3;
    auto* a = new TDbSession(&form1);
    a->SetName("Work");
    auto* client = new NamedClient(&form1);
    auto* database = new TDbDatabase(&form1);
    a->SetAutoSessionName(true);
    // Trace: a is the first auto-session named "Work", so it takes number 1 and becomes "Work_1".
    EXPECT_EQ(a->SessionName(), "Work_1");
    EXPECT_EQ(client->SessionName(), "Work_1");
    EXPECT_EQ(database->Session(), a);
    EXPECT_EQ(database->SessionName(), "Work_1");
    // The name of an active auto-session can only change through automatic naming.
    EXPECT_EQ(ErrorOf([&] { a->SetSessionName("Mine"); }), "Cannot perform this operation on the active auto-session.");

    auto* b = new TDbSession(&form2);
    b->SetName("Work");
    b->SetAutoSessionName(true);
    // Number 1 is held by a, so b takes 2.
    EXPECT_EQ(b->SessionName(), "Work_2");
    a->SetAutoSessionName(false);
    auto* c = new TDbSession(&form3);
    c->SetName("Cash");
    c->SetAutoSessionName(true);
    // a has released 1, so c takes 1 even though its base name differs. The numbers are not kept
    // per base name.
    EXPECT_EQ(c->SessionName(), "Cash_1") << "the released number is free again";

    // Components added later, and renaming the component.
    auto* late = new NamedClient(&form3);
    // Inserting a client into the owner of an auto-session hands it the generated name.
    form3.InsertComponent(late);
    EXPECT_EQ(late->SessionName(), "Cash_1");
    auto* lateDatabase = new TDbDatabase(&form3);
    EXPECT_EQ(lateDatabase->Session(), c);
    // Renaming the owning component renames the auto-session, and the clients and databases in the
    // same owner follow.
    c->SetName("Bank");
    EXPECT_EQ(c->SessionName(), "Bank_1");
    EXPECT_EQ(late->SessionName(), "Bank_1");
    EXPECT_EQ(lateDatabase->SessionName(), "Bank_1");

    // A second auto-session in the same owner is refused while it is being constructed.
    EXPECT_EQ(ErrorOf([&] { new TDbSession(&form3); }), "This auto-session already exists.");
    // form3 still holds c, late and lateDatabase, so the refused session removed itself from
    // form3.
    EXPECT_EQ(form3.ComponentCount(), 3) << "the refused session left its owner";
    new TDbSession(&form1);
    // form1 now holds another session, and re-enabling automatic naming on a is refused with the
    // message below.
    a->SetName("Again");
    EXPECT_EQ(ErrorOf([&] { a->SetAutoSessionName(true); }),
              "The active auto-session can be the only active session.");
}

// A database lets go of its session when the session leaves the owner they
// share or is freed; the session lets go of the database.
TEST_F(SessionComponentTest, ADatabaseForgetsASessionThatLeavesOrIsFreed) {
    data::TComponent form, elsewhere;
    auto* work = new TDbSession(&form);
    work->SetSessionName("Work");
    auto* database = new TDbDatabase(&form);
    database->SetSessionName("Work");
    ASSERT_EQ(database->Session(), work);
    ASSERT_EQ(work->DatabaseCount(), 1);

    // Moving the session to another owner breaks the link in both directions.
    elsewhere.InsertComponent(work);
    EXPECT_EQ(database->Session(), nullptr);
    EXPECT_EQ(work->DatabaseCount(), 0);

    database->SetSessionName("Work");
    ASSERT_EQ(database->Session(), work);
    delete work;
    EXPECT_EQ(database->Session(), nullptr);
    // Freeing the session clears the pointer but keeps the name, so the database could look the
    // session up again later.
    EXPECT_EQ(database->SessionName(), "Work");
}

// The first component a process makes may be a database: the session list
// still makes the default session for it. Run in a fresh process.
TEST_F(SessionComponentTest, ADatabaseMadeFirstBelongsToTheDefaultSession) {
    // The threadsafe style re-executes the test binary, so the child starts with an empty session
    // list.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Inside, the database is destroyed before the default is deactivated. std::_Exit skips the
    // fixture and static teardown, and the exit code carries the result: 0 only if every check
    // held.
    EXPECT_EXIT(
        {
            bool sound = TDbSessionList::Instance().Count() == 0;
            {
                TDbDatabase database(nullptr);
                sound = sound && database.Session() == &Session() && database.SessionName() == "Default";
                database.SetDatabaseName("Ledger");
                database.Open();
                sound = sound && database.Connected() && Session().Active();
            }
            Session().SetActive(false);
            std::_Exit(sound ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SessionComponentTest, PrivateDirectoryReachesTheEngineSession) {
    TDbSession work(nullptr);
    work.SetSessionName("Work");
    // The getter reports a normalised absolute path, while the engine session receives the string
    // exactly as it was given.
    work.SetPrivateDir(dir_.string() + "/./priv");
    EXPECT_EQ(work.PrivateDir(), dir_.string() + "/priv") << "expanded";
    work.SetActive(true);
    EXPECT_EQ(work.EngineSession()->PrivateDirectory(), dir_.string() + "/./priv");
    // The private directory belongs to each session: the default's engine session has none.
    EXPECT_EQ(Session().EngineSession()->PrivateDirectory(), "");
    work.SetPrivateDir("rel");
    // A relative directory is expanded against the current directory. A change made while the
    // session is active still reaches the engine session unexpanded.
    EXPECT_EQ(work.PrivateDir(), (fs::current_path() / "rel").string());
    EXPECT_EQ(work.EngineSession()->PrivateDirectory(), "rel");
}

TEST_F(SessionComponentTest, PasswordsGoToTheSessionsOwnEngineSession) {
    TDbSession work(nullptr);
    work.SetSessionName("Work");
    // AddPassword needs an engine session, so it activates the session first.
    work.AddPassword("Tithe");  // activates
    ASSERT_TRUE(work.Active());
    const std::string longOne(300, 'p');
    work.AddPassword(longOne);
    EXPECT_TRUE(work.EngineSession()->HasPassword("Tithe"));
    EXPECT_FALSE(Session().EngineSession()->HasPassword("Tithe"));
    // Passwords longer than 255 characters are stored cut to their first 255.
    EXPECT_TRUE(work.EngineSession()->HasPassword(longOne.substr(0, 255))) << "cut to 255";
    work.RemovePassword("tithe");
    EXPECT_TRUE(work.EngineSession()->HasPassword("Tithe")) << "exact letter case only";
    work.RemovePassword("Tithe");
    EXPECT_FALSE(work.EngineSession()->HasPassword("Tithe"));
    work.RemoveAllPasswords();
    EXPECT_FALSE(work.EngineSession()->HasPassword(longOne.substr(0, 255)));
}

// An encrypted entry table opened through a session's password question.
class PasswordTableTest : public SessionComponentTest {
protected:
    // The default session is activated first, then an encrypted Entry table with the password
    // "Amen" is created in the scratch directory.
    void SetUp() override {
        SessionComponentTest::SetUp();
        Session().SetActive(true);
        TTableCreateArgs args = ledger::EntryTable();
        args.format.encrypted = true;
        args.format.password = "Amen";
        TDataFile table;
        table.SetFileName((dir_ / "Entry").string());
        table.SetExclusive(true);
        table.CreateTable(args);
    }
    // The status opening raised; 0 when it opened.
    TStatus Open(TDbSession& session) {
        TDataFile table;
        table.SetFileName((dir_ / "Entry").string());
        // When the engine needs a password, it asks the session, and GetPassword's result decides
        // whether the open is retried.
        table.SetPasswordCallback([&] { return session.GetPassword(); });
        try {
            session.Lock();
            table.OpenTable();
        } catch (const EDbEngineError& e) {
            session.Unlock();
            return e.ErrorCode();
        }
        session.Unlock();
        return 0;
    }
};

TEST_F(PasswordTableTest, OnPasswordAnswersTheEnginesQuestion) {
    TDbSession& s = Session();
    // With no handler and no prompt, GetPassword answers as if Cancel were pressed, and the open
    // fails with PasswordRequired.
    EXPECT_EQ(Open(s), status::PasswordRequired) << "no handler and no prompt: Cancel";
    int asked = 0;
    s.OnPassword = [&](TDbSession& sender, bool& continueOpen) {
        ++asked;
        // The session sets continueOpen to false before calling the handler, so a handler that
        // does nothing cancels.
        EXPECT_FALSE(continueOpen) << "preset to false";
        sender.AddPassword("Amen");
        continueOpen = true;
    };
    EXPECT_EQ(Open(s), 0);
    EXPECT_EQ(asked, 1);
    // The password added by the handler stays with the session, so the second open does not ask
    // again.
    EXPECT_EQ(Open(s), 0);
    EXPECT_EQ(asked, 1) << "the password is known now";
    s.RemovePassword("Amen");
    // An empty handler leaves continueOpen false, so the open fails again once the password is
    // removed.
    s.OnPassword = [](TDbSession&, bool&) {};
    EXPECT_EQ(Open(s), status::PasswordRequired);
}

TEST_F(PasswordTableTest, TheDialogIsAskedAgainAfterAWrongPassword) {
    TDbSession& s = Session();
    std::vector<std::string> answers = {"Amen!", "Amen"};
    std::size_t shown = 0;
    SetPasswordPrompt([&](TDbPasswordDialog& dialog) {
        EXPECT_EQ(&dialog.Session(), &s);
        // Trace: the first OK adds "Amen!", which is wrong, so the engine asks again; the second
        // OK adds "Amen" and the open succeeds.
        dialog.SetEditText(answers.at(shown++));
        return true;
    });
    EXPECT_EQ(Open(s), 0);
    EXPECT_EQ(shown, 2u);
    // Every password typed and confirmed stays added, the wrong one included.
    EXPECT_TRUE(s.EngineSession()->HasPassword("Amen!")) << "OK adds what was typed";
}

TEST_F(SessionComponentTest, PasswordDialogButtons) {
    TDbSession& s = Session();
    TDbPasswordDialog dialog(s);
    // With an empty edit, all three buttons are disabled.
    EXPECT_FALSE(dialog.AddButtonEnabled());
    EXPECT_FALSE(dialog.RemoveButtonEnabled());
    EXPECT_FALSE(dialog.OKButtonEnabled());
    dialog.SetEditText("one");
    EXPECT_TRUE(dialog.AddButtonEnabled());
    EXPECT_TRUE(dialog.RemoveButtonEnabled());
    EXPECT_TRUE(dialog.OKButtonEnabled());
    dialog.AddButtonClick();
    EXPECT_EQ(dialog.EditText(), "");
    EXPECT_FALSE(dialog.AddButtonEnabled());
    // Once a password has been added, OK stays enabled even when the edit is empty.
    EXPECT_TRUE(dialog.OKButtonEnabled()) << "a password was added";
    EXPECT_TRUE(s.EngineSession()->HasPassword("one"));
    dialog.SetEditText("two");
    dialog.AddButtonClick();
    dialog.SetEditText("one");
    // Remove drops the typed password and clears the edit; other passwords stay.
    dialog.RemoveButtonClick();
    EXPECT_EQ(dialog.EditText(), "");
    EXPECT_FALSE(s.EngineSession()->HasPassword("one"));
    EXPECT_TRUE(s.EngineSession()->HasPassword("two"));
    dialog.SetEditText("kept");
    dialog.RemoveAllButtonClick();
    EXPECT_FALSE(s.EngineSession()->HasPassword("two"));
    // Remove All clears the session's passwords but leaves the edit text alone.
    EXPECT_EQ(dialog.EditText(), "kept");
}

TEST_F(SessionComponentTest, ShowPasswordDialogAnswersHowItWasClosed) {
    TDbSession& s = Session();
    struct Case {
        const char* what;
        std::function<bool(TDbPasswordDialog&)> prompt;
        bool expected;
        const char* added;
    };
    const std::vector<Case> cases = {
        {"Cancel after Add",
         [](TDbPasswordDialog& d) { d.SetEditText("added"); d.AddButtonClick(); d.SetEditText("typed"); return false; },
         false, "added"},
        {"OK adds the edit", [](TDbPasswordDialog& d) { d.SetEditText("typed"); return true; }, true, "typed"},
        {"OK after Add with an empty edit",
         [](TDbPasswordDialog& d) { d.SetEditText("added"); d.AddButtonClick(); return true; }, true, "added"},
        {"OK cannot close an empty dialog", [](TDbPasswordDialog&) { return true; }, false, nullptr},
    };
    // Each case starts with no passwords, so `added` and "typed" come only from that case's
    // prompt.
    for (const Case& c : cases) {
        s.RemoveAllPasswords();
        SetPasswordPrompt(c.prompt);
        EXPECT_EQ(s.GetPassword(), c.expected) << c.what;
        if (c.added != nullptr) {
            EXPECT_TRUE(s.EngineSession()->HasPassword(c.added)) << c.what;
        }
        // If GetPassword returned false, "typed" must not have been added: Cancel discards the
        // edit, and so does a refused OK.
        EXPECT_FALSE(s.EngineSession()->HasPassword("typed") && !c.expected) << c.what;
    }
}

TEST(ComponentMessagesTest, TheStringTableHoldsEachTextExactly) {
    // The ids form two runs, 65024–65034 and 65050–65055.
    const std::vector<std::pair<int, const char*>> table = {
        {65024, "Cannot perform this operation on an open database."},
        {65025, "Cannot perform this operation on an active session."},
        {65026, "Cannot perform this operation on the active auto-session."},
        {65027, "The active auto-session can be the only active session."},
        {65028, "This auto-session already exists."},
        {65029, "Error creating table handle."},
        {65030, "Field '%s' is of unknown type"},
        {65031, "Field '%s' is of an unsupported type"},
        {65032, "No SQL statement available"},
        {65033, "No value for parameter '%s'"},
        {65034, "Missing table name."},
        {65050, "Database name %s already exists."},
        {65051, "Session name %s already exists."},
        {65052, "Session name %s is not valid."},
        {65053, "Database name is missing."},
        {65054, "Database name %s is not valid."},
        {65055, "Session name is missing."},
    };
    for (const auto& [id, text] : table) EXPECT_EQ(ComponentMessage(id), text) << id;
    // An id outside both runs gives an empty text.
    EXPECT_EQ(ComponentMessage(65035), "");
    // FormatComponentMessage puts the argument in place of the text's %s.
    EXPECT_EQ(FormatComponentMessage(msg::NoParameterValue, "Day"), "No value for parameter 'Day'");
    // ComponentError throws the message as a data::EDatabaseError.
    EXPECT_EQ(ErrorOf([] { ComponentError(msg::NoTableName); }), "Missing table name.");
}

TEST(DirectoryNameTest, PathCharactersOutsideDoubleByteCharacters) {
    // A name counts as a directory when it holds a colon, slash or backslash that stands alone. A
    // two-byte character's bytes are checked as one unit, so only the separate trailing backslash
    // makes the last case a path.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},          {"Ledger", false},     {"C:", true},           {"Data\\Main", true},
        {"/home/x", true},   {"\xB0\xA1", false},   {"\x81\x5C", false},    {"\x81\x5C\\", true},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(IsDirectoryName(name), expected) << name;
}

TEST_F(SessionComponentTest, DatabaseNameRules) {
    TDbDatabase main(nullptr);
    // A database with no owner and no session name uses the default session.
    EXPECT_EQ(main.Session(), &Session());
    EXPECT_EQ(main.SessionName(), "Default");
    EXPECT_TRUE(main.KeepConnection());
    EXPECT_EQ(main.EngineVersion(), "1.18");
    EXPECT_EQ(ErrorOf([&] { main.Open(); }), "Database name is missing.");
    for (const char* path : {"C:\\Ledger", "Data\\Main", "/home/ledger/Data"})
        EXPECT_EQ(ErrorOf([&] { main.SetDatabaseName(path); }), std::string("Database name ") + path + " is not valid.");
    main.SetDatabaseName("Ledger");
    TDbDatabase other(nullptr);
    // Database names clash regardless of letter case, unless both databases share their handle.
    EXPECT_EQ(ErrorOf([&] { other.SetDatabaseName("LEDGER"); }), "Database name LEDGER already exists.");
    main.SetHandleShared(true);
    other.SetHandleShared(true);
    other.SetDatabaseName("LEDGER");  // both shared
    other.SetSessionName("Nowhere");
    // An unknown session name leaves Session null; the error only comes when Open tries to use it.
    EXPECT_EQ(other.Session(), nullptr);
    EXPECT_EQ(ErrorOf([&] { other.Open(); }), "Session name Nowhere is not valid.");

    int before = 0;
    main.BeforeConnect = [&](TDbDatabase&) { ++before; };
    main.Open();
    EXPECT_EQ(before, 1);
    EXPECT_TRUE(main.Connected());
    // Open fires BeforeConnect once and activates the session if it is inactive.
    EXPECT_TRUE(Session().Active()) << "opening activates the session";
    for (auto change : std::vector<std::function<void()>>{[&] { main.SetDatabaseName("Other"); },
                                                          [&] { main.SetDirectory("/x"); },
                                                          [&] { main.SetSessionName("Default"); },
                                                          [&] { main.SetHandleShared(false); }})
        EXPECT_EQ(ErrorOf(change), "Cannot perform this operation on an open database.");
    other.SetSessionName("Default");
    other.Open();
    // other now names the default session, so it opens under the same shared name as main.
    EXPECT_TRUE(other.Connected()) << "shares the connection";
    main.Close();
    EXPECT_FALSE(main.Connected());
}

TEST_F(SessionComponentTest, APathOpensThroughATemporaryDatabase) {
    TDbSession& s = Session();
    std::vector<TDbSession::TDatabaseEvent> events;
    s.OnDatabaseNotify = [&](TDbSession::TDatabaseEvent e, TDbDatabase&) { events.push_back(e); };
    const std::string path = dir_.string();
    // A name that is a directory gives a temporary database. The session owns it, its directory is
    // the path, and its reference count starts at 1.
    TDbDatabase& temp = s.OpenDatabase(path, nullptr);
    EXPECT_TRUE(temp.Temporary());
    EXPECT_TRUE(temp.Connected());
    EXPECT_EQ(temp.Directory(), path);
    EXPECT_EQ(temp.Owner(), &s);
    EXPECT_EQ(temp.RefCount(), 1);
    EXPECT_EQ(&s.OpenDatabase(path, nullptr), &temp) << "one temporary database per name";
    EXPECT_EQ(temp.RefCount(), 2);
    // Each CloseDatabase lowers the count; with KeepConnections on, the database stays listed at
    // 0.
    s.CloseDatabase(temp);
    s.CloseDatabase(temp);
    EXPECT_EQ(s.FindDatabase(path), &temp) << "KeepConnections keeps it";
    s.CloseDatabase(temp);
    EXPECT_EQ(temp.RefCount(), 0) << "never below 0";

    // An unused temporary database gives way to one the application names.
    TDbDatabase named(nullptr);
    named.SetDatabaseName("Shared");
    named.SetDirectory(path);
    EXPECT_EQ(&s.OpenDatabase("Shared", nullptr), &named);
    EXPECT_FALSE(named.Temporary());
    s.CloseDatabase(named);

    s.SetKeepConnections(false);
    // With KeepConnections off, a new temporary database does not keep its connection and is freed
    // when its count reaches 0.
    TDbDatabase& passing = s.OpenDatabase(path + "/sub", nullptr);
    EXPECT_FALSE(passing.KeepConnection());
    s.CloseDatabase(passing);
    EXPECT_EQ(s.FindDatabase(path + "/sub"), nullptr) << "freed when its last user left";
    s.SetKeepConnections(true);
    // The first event is always the Add from the first OpenDatabase.
    EXPECT_EQ(events.front(), TDbSession::TDatabaseEvent::Add);
    EXPECT_NE(std::find(events.begin(), events.end(), TDbSession::TDatabaseEvent::Remove), events.end());

    s.SetActive(false);
    // Deactivation frees temporary databases but only closes named ones, which stay listed.
    EXPECT_EQ(s.FindDatabase(path), nullptr) << "deactivation frees temporary databases";
    EXPECT_FALSE(named.Connected()) << "and closes the others";
    EXPECT_EQ(s.FindDatabase("Shared"), &named);
    // The handler captures the local `events`, so it is cleared before that vector goes out of
    // scope.
    s.OnDatabaseNotify = nullptr;
}

TEST_F(SessionComponentTest, AnUnusedTemporaryDatabaseGivesWayToANamedOne) {
    TDbSession& s = Session();
    TDbDatabase& temp = s.OpenDatabase("Ledger", nullptr);
    s.CloseDatabase(temp);
    TDbDatabase named(nullptr);
    named.SetDatabaseName("Ledger");
    // The temporary "Ledger" has a count of 0, so the named database takes the name and lookups
    // find it.
    EXPECT_EQ(s.FindDatabase("Ledger"), &named);
    TDbDatabase& used = s.OpenDatabase("Cash", nullptr);
    TDbDatabase second(nullptr);
    // "Cash" is still open with a count of 1, so it keeps its name and the named database is
    // refused.
    EXPECT_EQ(ErrorOf([&] { second.SetDatabaseName("Cash"); }), "Database name Cash already exists.");
    s.CloseDatabase(used);
}

TEST_F(SessionComponentTest, StreamedValuesApplyAfterLoading) {
    TDbSession work(nullptr);
    work.SetLoading(true);
    work.SetSessionName("Loaded");
    work.SetActive(true);
    // While loading, activation is deferred; Loaded applies it.
    EXPECT_FALSE(work.Active());
    TDbDatabase database(nullptr);
    database.SetLoading(true);
    database.SetSessionName("Loaded");
    database.SetDatabaseName("Ledger");
    database.SetConnected(true);
    // Connecting is deferred in the same way until the database's Loaded.
    EXPECT_FALSE(database.Connected());
    // The session is loaded first, so by the time the database connects, the session named
    // "Loaded" is active and can be found.
    work.Loaded();
    EXPECT_TRUE(work.Active());
    database.Loaded();
    EXPECT_TRUE(database.Connected());
    EXPECT_EQ(database.Session(), &work);
}

}  // namespace
}  // namespace orrisel::engine
