/*
 * Tests the desktop-entry helpers and the autostart login item built on them. execValue quotes a
 * program path for an Exec line and execArguments splits such a line back into arguments, while
 * mainGroup and withMainGroupChanged read and rewrite only the [Desktop Entry] group. The
 * autostartEntry functions build, switch on, switch off and judge a whole entry, and
 * AutostartLoginItem applies them to a file named tovra.desktop in an autostart folder: isEnabled
 * reads what is found there and setRegistered writes or turns it off. The later fixtures build
 * real folders, symbolic links, pipes and devices under a TempDir to check that switching follows
 * a user's own link but writes nothing through links leading to no regular file, or to files of
 * another user. The root-only tests skip themselves unless the effective uid is 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/ProcFS.hpp"
#include "app/platform/AutostartLoginItem.hpp"
#include "app/platform/DesktopEntry.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

using tovra::test::TempDir;

// The expected values are raw strings, so each backslash in them is literal. A path with no
// special character is only wrapped in double quotes.
TEST(DesktopEntry, ExecValueQuotesThePathThenDoublesBackslashes) {
    // Quoting gives "/opt/a b/\"\$x\\\`%" and the string-level escape doubles each backslash.
    EXPECT_EQ(desktop_entry::execValue("/opt/a b/\"$x\\`%"), R"("/opt/a b/\\"\\$x\\\\\\`%%")");
    EXPECT_EQ(desktop_entry::execValue("/usr/bin/tovra"), R"("/usr/bin/tovra")");
    // An empty path and a path holding the byte 0xff, which is never valid UTF-8, get no Exec
    // value at all rather than a guessed one.
    EXPECT_EQ(desktop_entry::execValue(""), std::nullopt);
    EXPECT_EQ(desktop_entry::execValue("/opt/\xff/tovra"), std::nullopt);
}

// Round trip over awkward paths: execValue must give a value with no raw newline, and
// execArguments must read it back as exactly one argument equal to the path. The newline, tab and
// carriage return in one input must therefore come out escaped.
TEST(DesktopEntry, ExecValueReadsBackAsTheSameSingleArgument) {
    for (const std::string path :
         {"/opt/My Apps/tovra", "/opt/to\"vra", "/home/al/$HOME/tovra", "/opt/back\\slash\\",
          "/opt/100%/tovra", "/opt/tick`x`", "/opt/two  spaces", "/opt/line\nbreak\tand tab\r",
          "/opt/İndirilenler/tovra"}) {
        const auto value = desktop_entry::execValue(path);
        ASSERT_TRUE(value) << path;
        // A raw newline inside the value would end the Exec key early and put the rest of the path
        // on a line of its own.
        EXPECT_EQ(value->find('\n'), std::string::npos) << path;
        EXPECT_EQ(desktop_entry::execArguments(*value), std::vector<std::string>{path}) << *value;
    }
}

// Hand-written Exec lines: field codes such as %U stay as plain arguments, and runs of blanks and
// tabs around arguments are dropped. The \s escape becomes a space before the line is split, so
// /opt/a\sb gives the two arguments /opt/a and b.
TEST(DesktopEntry, ExecArgumentsOfHandWrittenLines) {
    using Arguments = std::optional<std::vector<std::string>>;
    EXPECT_EQ(desktop_entry::execArguments("/usr/bin/tovra --hidden %U"),
              (Arguments{{"/usr/bin/tovra", "--hidden", "%U"}}));
    EXPECT_EQ(desktop_entry::execArguments(R"(  "/opt/a b/tovra"	x )"),
              (Arguments{{"/opt/a b/tovra", "x"}}));
    EXPECT_EQ(desktop_entry::execArguments(R"(/opt/a\sb)"), (Arguments{{"/opt/a", "b"}}));
    // An unclosed quote makes the whole line unreadable, whereas an empty line is readable and
    // gives an empty list.
    EXPECT_EQ(desktop_entry::execArguments(R"("/opt/open)"), std::nullopt);
    EXPECT_EQ(desktop_entry::execArguments(""), Arguments{std::vector<std::string>{}});
}

// Only keys of the [Desktop Entry] group come back; the [Other] group before it, the action group
// after it, the comment and the line with no '=' are skipped. Keys and values lose surrounding
// blanks and the \r of a CRLF line. The first Exec wins over the later one, and Name[tr] is kept
// under its full name.
TEST(DesktopEntry, MainGroupOnly) {
    const auto entries = desktop_entry::mainGroup(
        "# comment\n[Other]\nExec=/bin/false\n[Desktop Entry]\r\nExec = /usr/bin/tovra \r\n"
        "Exec=/bin/second\nName[tr]=Tovra TR\nno equals sign\n[Desktop Action x]\nHidden=true\n");
    EXPECT_EQ(entries,
              (std::map<std::string, std::string>{{"Exec", "/usr/bin/tovra"}, {"Name[tr]", "Tovra TR"}}));
}

// The third field of a KeyChange decides whether a key missing from the group is added: Exec is
// added, while Hidden is only replaced where it already appears.
TEST(DesktopEntry, ChangesOnlyTheMainGroupsLinesOfTheKeysChanged) {
    const std::vector<desktop_entry::KeyChange> changes{{"Exec", "/new", true}, {"Hidden", "false", false}};
    // Each row holds a text and what withMainGroupChanged should return for it; nullopt is
    // expected wherever no header reads exactly [Desktop Entry], including the empty text. A
    // replaced line is written as key=value without its old spacing but keeps its own line end. An
    // added key goes right after the first header, and a header that ends the text first gets a
    // newline. Neither Executable nor Exec[tr] counts as Exec.
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> changed;
    } rows[] = {
        {"each line of a key, in each part of the group, with its own line end; comments and other "
         "groups stay",
         "# Exec=/comment\n[Desktop Entry]\r\n  Exec = /old --x\r\n#Hidden=true\nName=A\n[Desktop Action a]\n"
         "Exec=/action\nHidden=true\n[Desktop Entry]\nHidden=true",
         "# Exec=/comment\n[Desktop Entry]\r\nExec=/new\r\n#Hidden=true\nName=A\n[Desktop Action a]\n"
         "Exec=/action\nHidden=true\n[Desktop Entry]\nHidden=false"},
        {"a missing key added after the first header, with its line end; one not to add stays out",
         "[Desktop Entry]\r\nName=A\r\n", "[Desktop Entry]\r\nExec=/new\r\nName=A\r\n"},
        {"a header that ends the text", "#x\n[Desktop Entry]", "#x\n[Desktop Entry]\nExec=/new\n"},
        {"a key that only begins like one", "[Desktop Entry]\nExecutable=/x\nExec[tr]=/y\n",
         "[Desktop Entry]\nExec=/new\nExecutable=/x\nExec[tr]=/y\n"},
        {"no such group", "[Desktop Action a]\nExec=/x\n", std::nullopt},
        {"a group named almost so", "[Desktop Entry ]\nExec=/x\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(desktop_entry::withMainGroupChanged(row.text, changes), row.changed) << row.name;
    }
}

// For each row, turning on must give the expected text and one that autostartEntryStarts accepts,
// and turning off must give a text it rejects. Turning off twice must equal turning off once.
// Turning on sets Type=Application, writes the quoted Exec and flips Hidden and
// X-GNOME-Autostart-enabled only where they already appear, leaving keys such as
// X-KDE-autostart-after alone. Turning off adds Hidden=true after the header where it is missing
// and leaves a text with no main group as it was.
TEST(AutostartLoginItem, SwitchingAnEntryTextChangesItsStartingLinesOnly) {
    const std::string program = "/opt/to vra/tovra";
    const std::string ours = *autostartEntryText(program);
    const struct {
        const char* name;
        std::string text;
        std::string on;
        std::string off;
    } rows[] = {
        {"hidden and switched off by the desktop, another program with arguments",
         "[Desktop Entry]\nType=Link\nExec=/usr/bin/true --x\nHidden=true\nX-GNOME-Autostart-enabled=false\n"
         "X-KDE-autostart-after=panel\n",
         "[Desktop Entry]\nType=Application\nExec=\"/opt/to vra/tovra\"\nHidden=false\n"
         "X-GNOME-Autostart-enabled=true\nX-KDE-autostart-after=panel\n",
         "[Desktop Entry]\nType=Link\nExec=/usr/bin/true --x\nHidden=true\nX-GNOME-Autostart-enabled=false\n"
         "X-KDE-autostart-after=panel\n"},
        {"no starting lines at all", "[Desktop Entry]\nName=Mine\n",
         "[Desktop Entry]\nType=Application\nExec=\"/opt/to vra/tovra\"\nName=Mine\n",
         "[Desktop Entry]\nHidden=true\nName=Mine\n"},
        {"no entry group: the whole entry before it on, nothing starts off", "# mine\n[Other]\nA=b\n",
         ours + "# mine\n[Other]\nA=b\n", "# mine\n[Other]\nA=b\n"},
        {"an empty file", "", ours, ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(autostartEntryTurnedOn(row.text, program), row.on) << row.name;
        EXPECT_TRUE(autostartEntryStarts(row.on, program)) << row.name;
        EXPECT_EQ(autostartEntryTurnedOff(row.text), row.off) << row.name;
        EXPECT_FALSE(autostartEntryStarts(row.off, program)) << row.name;
        EXPECT_EQ(autostartEntryTurnedOff(row.on), autostartEntryTurnedOff(autostartEntryTurnedOff(row.on)))
            << row.name << ": off twice is off once";
    }
    // A program path holding the byte 0xff cannot be quoted, so turning on gives no text at all
    // rather than a broken entry.
    EXPECT_EQ(autostartEntryTurnedOn("[Desktop Entry]\n", "/opt/\xff/tovra"), std::nullopt);
}

// The given config folder is used only when it is absolute; a missing, empty or relative one falls
// back to home/.config. With /cfg/, the trailing slash does not double into /cfg//autostart.
TEST(AutostartLoginItem, FolderFollowsAnAbsoluteConfigHomeOnly) {
    const std::string home = "/home/al";
    EXPECT_EQ(AutostartLoginItem::autostartFolderFor("/cfg/", home), "/cfg/autostart");
    EXPECT_EQ(AutostartLoginItem::autostartFolderFor(std::nullopt, home), "/home/al/.config/autostart");
    EXPECT_EQ(AutostartLoginItem::autostartFolderFor("", home), "/home/al/.config/autostart");
    EXPECT_EQ(AutostartLoginItem::autostartFolderFor("cfg", home), "/home/al/.config/autostart");
}

// An entry starts the program only when its main group's Exec names exactly that path as the first
// argument, Hidden is not true and X-GNOME-Autostart-enabled is not false. Extra arguments after
// the program are allowed. An unclosed quote, a missing Exec, or an Exec only in another group all
// read as not starting.
TEST(AutostartLoginItem, EntryStartsThisProgramOnlyWhenShownEnabledAndNamingIt) {
    const std::string program = "/opt/to vra/tovra";
    const std::string entry = *autostartEntryText(program);
    EXPECT_TRUE(autostartEntryStarts(entry, program));
    EXPECT_FALSE(autostartEntryStarts(entry, "/usr/bin/tovra"));
    EXPECT_FALSE(autostartEntryStarts(entry + "Hidden=true\n", program));
    EXPECT_FALSE(autostartEntryStarts(
        "[Desktop Entry]\nExec=/usr/bin/tovra\nX-GNOME-Autostart-enabled=false\n", "/usr/bin/tovra"));
    EXPECT_TRUE(autostartEntryStarts(entry + "Hidden=false\n", program));
    EXPECT_TRUE(autostartEntryStarts("[Desktop Entry]\nExec=/usr/bin/tovra --x\n", "/usr/bin/tovra"));
    EXPECT_FALSE(autostartEntryStarts("[Desktop Entry]\nName=Tovra\n", program));
    EXPECT_FALSE(autostartEntryStarts("[Desktop Entry]\nExec=\"/opt/to vra/tovra\n", program));
    EXPECT_FALSE(autostartEntryStarts("[Other]\nExec=/usr/bin/tovra\n", "/usr/bin/tovra"));
}

// Each test gets a fresh TempDir, and the autostart folder is not made here, so registering must
// create it along with its parent.
class AutostartFolderTest : public ::testing::Test {
protected:
    TempDir dir;
    const std::string folder = dir / "config/autostart";
    // A build folder with a space, a quote and a dollar sign in its path.
    const std::string program = dir / "my builds/\"quoted\" $HOME/tovra";
};

// Registering writes exactly autostartEntryText(program) to folder/tovra.desktop. Parsed back, the
// Exec gives one argument equal to the program despite the quote, space and dollar sign in its
// path.
TEST_F(AutostartFolderTest, RegisterWritesAnEntryThatReadsBackAndUnregisterRemovesIt) {
    AutostartLoginItem item(folder, program);
    EXPECT_FALSE(item.isEnabled());

    ASSERT_TRUE(item.setRegistered(true));
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.entryPath(), folder + "/tovra.desktop");
    EXPECT_EQ(tovra::test::readFile(item.entryPath()), *autostartEntryText(program));
    const auto entries = desktop_entry::mainGroup(tovra::test::readFile(item.entryPath()));
    EXPECT_EQ(desktop_entry::execArguments(entries.at("Exec")), std::vector<std::string>{program});
    // The desktop's list of startup programs shows it with the installed icon.
    EXPECT_EQ(entries.at("Icon"), "app.tovra.Tovra");

    // Unregistering deletes the file, and doing it again with no file left still reports success.
    EXPECT_TRUE(item.setRegistered(false));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(tovra::test::pathExists(item.entryPath()));
    EXPECT_TRUE(item.setRegistered(false)) << "nothing to remove is no failure";
}

// A regular file stands where the folder should be, so registering fails and that file's content
// must stay as written.
TEST_F(AutostartFolderTest, AnAutostartFileInsteadOfAFolderRefusesRegistering) {
    tovra::test::writeFile(folder, "not a folder");
    AutostartLoginItem item(folder, program);

    EXPECT_FALSE(item.setRegistered(true));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(tovra::test::readFile(folder), "not a folder");
}

// Both items share one entry file, so registering the moved build overwrites the old build's
// entry. Each item reads the shared file as on only while its Exec names that item's own program.
TEST_F(AutostartFolderTest, AnEntryOfAMovedBuildReadsAsOffUntilRegisteredAgain) {
    AutostartLoginItem oldBuild(folder, dir / "old/tovra");
    ASSERT_TRUE(oldBuild.setRegistered(true));

    AutostartLoginItem moved(folder, program);
    EXPECT_FALSE(moved.isEnabled());

    ASSERT_TRUE(moved.setRegistered(true));
    EXPECT_TRUE(moved.isEnabled());
    EXPECT_FALSE(oldBuild.isEnabled());
}

// Hidden=true appended after the main group's last line still belongs to that group, so the entry
// reads as off until it is registered again.
TEST_F(AutostartFolderTest, AnEntryHiddenByHandReadsAsOff) {
    AutostartLoginItem item(folder, program);
    ASSERT_TRUE(item.setRegistered(true));
    tovra::test::writeFile(item.entryPath(), tovra::test::readFile(item.entryPath()) + "Hidden=true\n");

    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setRegistered(true)) << "registering again writes a fresh entry";
    EXPECT_TRUE(item.isEnabled());
}

// What the switch reads at start-up: this program's entry in $XDG_CONFIG_HOME/autostart as the file
// is found there, whoever wrote it last.
TEST(AutostartLoginItem, ThisProgramsEntryReadsOnOnlyWhileItIsThereShownAndStartsThisProgram) {
    // ScopedEnv sets XDG_CONFIG_HOME for this scope only, and forThisProgram must pick it up,
    // since the entry path asserted below lies under it.
    TempDir dir;
    const tovra::test::ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
    const std::string self = ProcFS::ownExecutablePath().value();
    const std::string entryPath = dir / "config/autostart/tovra.desktop";
    const AutostartLoginItem item = AutostartLoginItem::forThisProgram();
    ASSERT_EQ(item.entryPath(), entryPath);
    EXPECT_FALSE(item.isEnabled()) << "no entry yet";

    const std::string written = *autostartEntryText(self);
    std::string switchedOff = written;
    // 30 is the length of "X-GNOME-Autostart-enabled=true", so this swaps that whole line for its
    // false form in place.
    switchedOff.replace(switchedOff.find("X-GNOME-Autostart-enabled=true"), 30,
                        "X-GNOME-Autostart-enabled=false");
    // The same item reads a file rewritten for each row, so isEnabled must look at the file on
    // every call. Wrapping this program behind env makes env the first argument, which reads as
    // another program.
    const struct {
        const char* name;
        std::string text;
        bool enabled;
    } rows[] = {
        {"as this program writes it", written, true},
        {"hidden by the desktop", written + "Hidden=true\n", false},
        {"switched off by the desktop", switchedOff, false},
        {"another program", "[Desktop Entry]\nType=Application\nExec=/usr/bin/true\n", false},
        {"another program handed this one",
         "[Desktop Entry]\nType=Application\nExec=env " + *desktop_entry::execValue(self) + "\n", false},
    };
    for (const auto& row : rows) {
        tovra::test::writeFile(entryPath, row.text);
        EXPECT_EQ(item.isEnabled(), row.enabled) << row.name;
    }
    // Removed, as an uninstall does.
    ASSERT_EQ(::unlink(entryPath.c_str()), 0);
    EXPECT_FALSE(item.isEnabled());
}

// Dotfile managers keep the entry, or the whole folder, as a link into the user's repository; the
// desktop reads the entry through it.
class LinkedAutostartTest : public AutostartFolderTest {
protected:
    // The autostart folder exists before each of these tests, so links can be placed in it
    // directly.
    void SetUp() override { tovra::test::makeDirs(folder); }

    // A fatal ASSERT inside a void helper returns only from the helper, so the calling test goes
    // on after a failed link.
    void link(const std::string& target, const std::string& at) const {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    }

    // readlink does not end its buffer with a null byte, so the returned length cuts the text.
    // When the path is no link, the empty string comes back.
    [[nodiscard]] std::string linkText(const std::string& at) const {
        std::string text(4096, '\0');
        const ssize_t length = ::readlink(at.c_str(), text.data(), text.size());
        return length < 0 ? std::string() : text.substr(0, static_cast<std::size_t>(length));
    }

    // entry is the link the desktop reads; kept is the user's own file inside repository, to which
    // the links lead.
    const std::string entry = folder + "/tovra.desktop";
    const std::string repository = dir / "dotfiles/autostart";
    const std::string kept = repository + "/tovra.desktop";
};

// isEnabled must judge what lies at the end of the link. An entry of ours reads as on through an
// absolute link, a relative one, or a second link. A hidden entry, a dangling link, a self-loop, a
// folder, a fifo and /dev/null read as off, and the fifo row also shows that reading does not wait
// for a writer.
TEST_F(LinkedAutostartTest, ALinkedEntryReadsAsTheDesktopReadsItThroughTheLink) {
    const std::string ours = *autostartEntryText(program);
    tovra::test::makeDirs(repository);
    tovra::test::writeFile(dir / "dotfiles/hidden.desktop", ours + "Hidden=true\n");
    tovra::test::makeDirs(dir / "dotfiles/folder.desktop");
    ASSERT_EQ(::mkfifo((dir / "dotfiles/fifo.desktop").c_str(), 0600), 0);
    // From dir/config/autostart, the relative target ../../dotfiles/autostart/tovra.desktop
    // resolves to dir/dotfiles/autostart/tovra.desktop, which is kept. The loop row's bare name
    // tovra.desktop points the link at itself.
    const struct {
        const char* name;
        std::string target;
        bool enabled;
    } rows[] = {
        {"absolute link", kept, true},
        {"relative link", "../../dotfiles/autostart/tovra.desktop", true},
        {"link to a link", dir / "dotfiles/second-link", true},
        {"hidden entry", dir / "dotfiles/hidden.desktop", false},
        {"leading nowhere", dir / "dotfiles/missing.desktop", false},
        {"loop", "tovra.desktop", false},
        {"folder", dir / "dotfiles/folder.desktop", false},
        {"pipe, which must not block", dir / "dotfiles/fifo.desktop", false},
        {"the null device", "/dev/null", false},
    };
    // kept and second-link are made only now, after the rows have merely named them as paths.
    tovra::test::writeFile(kept, ours);
    link(kept, dir / "dotfiles/second-link");
    const AutostartLoginItem item(folder, program);
    // Each pass first unlinks the previous link, ignoring the failure on the first pass, because
    // symlink will not replace an existing name.
    for (const auto& row : rows) {
        ::unlink(entry.c_str());
        link(row.target, entry);
        EXPECT_EQ(item.isEnabled(), row.enabled) << row.name;
    }

    // The whole folder kept as a link.
    const std::string linkedFolder = dir / "linked-config/autostart";
    // Here the autostart folder itself is a link to repository, which holds kept, so the entry is
    // found through a linked folder.
    tovra::test::makeDirs(dir / "linked-config");
    link(repository, linkedFolder);
    EXPECT_TRUE(AutostartLoginItem(linkedFolder, program).isEnabled());
}

// The linked file is the user's: switching changes only the lines that decide whether it starts this
// program, and off is written into it, so that a dotfile manager that makes the link again keeps it off.
TEST_F(LinkedAutostartTest, SwitchingWithALinkedEntryChangesOnlyItsStartingLinesAndKeepsTheLink) {
    // exec is the Exec line that turning on must write. hidden is ours with Hidden=true inserted
    // after its first line, which is what turning off should leave in a file that turning on
    // created behind a dangling link.
    const std::string ours = *autostartEntryText(program);
    const std::string exec = "Exec=" + *desktop_entry::execValue(program);
    const std::string hidden =
        ours.substr(0, ours.find('\n') + 1) + "Hidden=true\n" + ours.substr(ours.find('\n') + 1);
    // The user's entry has its own Exec with an argument, a spaced "Hidden = true", the desktop's
    // enabled=false, and an action group whose Exec must stay.
    const std::string mine =
        "# Kept in my dotfiles\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tovra (mine)\n"
        "Comment=Disk space at login\n"
        "Exec=/old/place/tovra --minimized\n"
        "X-GNOME-Autostart-Delay=10\n"
        "Hidden = true\n"
        "X-GNOME-Autostart-enabled=false\n"
        "\n"
        "[Desktop Action x]\n"
        "Exec=/bin/false\n";
    // Builds mine as switching should leave it: Exec replaced by ours and the two flags set, each
    // written as key=value without the old spacing, with every other line kept where it was.
    const auto mineWith = [&](const std::string& hiddenValue, const std::string& enabledValue) {
        return "# Kept in my dotfiles\n"
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tovra (mine)\n"
               "Comment=Disk space at login\n" +
               exec +
               "\n"
               "X-GNOME-Autostart-Delay=10\n"
               "Hidden=" +
               hiddenValue +
               "\n"
               "X-GNOME-Autostart-enabled=" +
               enabledValue +
               "\n"
               "\n"
               "[Desktop Action x]\n"
               "Exec=/bin/false\n";
    };
    // Turning off keeps the X-GNOME-Autostart-enabled=true that turning on wrote and sets only
    // Hidden=true, so in the first row off differs from on only in Hidden. In the CRLF row, added
    // lines take the file's \r\n ending.
    const struct {
        const char* name;
        /// What the user's file holds before the switch, and its mode; absent for a link leading nowhere.
        std::optional<std::string> before;
        // Permission bits that switching must preserve on the user's file, even though its text is
        // replaced.
        mode_t mode;
        std::string on;
        std::string off;
    } rows[] = {
        {"the user's own entry, hidden and switched off", mine, 0644, mineWith("false", "true"),
         mineWith("true", "true")},
        {"another program's entry with DOS line ends",
         std::string("[Desktop Entry]\r\nExec=/usr/bin/true\r\n"), 0640,
         "[Desktop Entry]\r\nType=Application\r\n" + exec + "\r\n",
         "[Desktop Entry]\r\nHidden=true\r\nType=Application\r\n" + exec + "\r\n"},
        {"an entry of ours hidden by hand", ours + "Hidden=true\n", 0600, ours + "Hidden=false\n",
         ours + "Hidden=true\n"},
        {"a link leading nowhere yet", std::nullopt, 0600, ours, hidden},
    };
    // Permission bits of whatever the path leads to after following links, or 0 when stat fails.
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    // Each row starts from the repository folder, the same relative link, and, except for the
    // dangling-link row, the user's file with its mode.
    for (const auto& row : rows) {
        tovra::test::makeDirs(repository);
        if (row.before) {
            tovra::test::writeFile(kept, *row.before);
            ASSERT_EQ(::chmod(kept.c_str(), row.mode), 0);
        }
        link("../../dotfiles/autostart/tovra.desktop", entry);
        AutostartLoginItem item(folder, program);
        // No starting text here starts this program, so the item must read as off before
        // switching.
        ASSERT_FALSE(item.isEnabled()) << row.name;

        // The link keeps its text and kept its mode after turning on. The listings show that only
        // tovra.desktop is left in either folder. For the dangling link, the newly made file must
        // get 0600.
        ASSERT_TRUE(item.setRegistered(true)) << row.name;
        EXPECT_TRUE(item.isEnabled()) << row.name;
        EXPECT_EQ(linkText(entry), "../../dotfiles/autostart/tovra.desktop") << row.name;
        EXPECT_EQ(tovra::test::readFile(kept), row.on) << row.name;
        EXPECT_EQ(modeOf(kept), row.mode) << row.name;
        EXPECT_EQ(tovra::FS::contentsOfDirectory(repository), std::vector<std::string>{"tovra.desktop"})
            << row.name << ": written atomically beside the user's file";
        EXPECT_EQ(tovra::FS::contentsOfDirectory(folder), std::vector<std::string>{"tovra.desktop"})
            << row.name;

        // Off is written into the user's file, which the desktop then reads as off; the link stays.
        ASSERT_TRUE(item.setRegistered(false)) << row.name;
        EXPECT_FALSE(item.isEnabled()) << row.name;
        EXPECT_EQ(linkText(entry), "../../dotfiles/autostart/tovra.desktop") << row.name;
        EXPECT_EQ(tovra::test::readFile(kept), row.off) << row.name;
        EXPECT_EQ(modeOf(kept), row.mode) << row.name;
        EXPECT_FALSE(autostartEntryStarts(tovra::test::readFile(kept), program)) << row.name;
        EXPECT_TRUE(item.setRegistered(false)) << row.name << ": off again changes nothing";
        EXPECT_EQ(tovra::test::readFile(kept), row.off) << row.name;

        // A dotfile manager makes the link again: the entry stays off, as the user left it.
        ASSERT_EQ(::unlink(entry.c_str()), 0);
        link("../../dotfiles/autostart/tovra.desktop", entry);
        EXPECT_FALSE(AutostartLoginItem(folder, program).isEnabled()) << row.name;

        // In the dangling-link row, kept exists only because turning on created it, so unlinking
        // it must succeed; both removals leave the next row starting from nothing.
        ASSERT_EQ(::unlink(entry.c_str()), 0);
        ASSERT_EQ(::unlink(kept.c_str()), 0);
    }
}

// Where the link loops, points into a missing folder, or leads to a fifo, a folder or a device,
// registering must fail and reading must stay off. The link must keep its target, the autostart
// folder gains nothing, and the missing folder is not created.
TEST_F(LinkedAutostartTest, SwitchingOnWritesNothingWhereALinkLeadsToNoFileOfTheUsers) {
    tovra::test::makeDirs(dir / "dotfiles");
    ASSERT_EQ(::mkfifo((dir / "dotfiles/fifo").c_str(), 0600), 0);
    struct Row {
        const char* name;
        std::string target;
    };
    std::vector<Row> rows{
        {"loop", "tovra.desktop"},
        {"into a folder that is not there", dir / "gone/tovra.desktop"},
        {"pipe", dir / "dotfiles/fifo"},
        {"a folder", dir / "dotfiles"},
    };
    // What dotfiles must hold at the end: the fifo, and the device only if it could be made.
    std::vector<std::string> left{"fifo"};
    // A null device of the test's own (root may make one), so that a fault here could never replace
    // the system's.
    if (::mknod((dir / "dotfiles/null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        // mknod fails without the needed privilege, and then the device row is simply left out.
        rows.push_back({"a device", dir / "dotfiles/null"});
        left.emplace_back("null");
    }
    for (const auto& row : rows) {
        ::unlink(entry.c_str());
        link(row.target, entry);
        AutostartLoginItem item(folder, program);
        EXPECT_FALSE(item.setRegistered(true)) << row.name;
        EXPECT_FALSE(item.isEnabled()) << row.name;
        EXPECT_EQ(linkText(entry), row.target) << row.name;
        EXPECT_EQ(tovra::FS::contentsOfDirectory(folder), std::vector<std::string>{"tovra.desktop"})
            << row.name;
    }
    EXPECT_EQ(tovra::FS::contentsOfDirectory(dir / "dotfiles"), left);
    EXPECT_FALSE(tovra::test::pathExists(dir / "gone"));
}

// Root may write anywhere: a link to another user's file, or into another user's folder, must still
// never make this program write there.
TEST_F(LinkedAutostartTest, SwitchingOnNeverWritesThroughALinkIntoAnotherUsersFiles) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to another user";
    }
    // The folder and its file are given to an unprivileged user. The entry links first to their
    // existing file, then to a new name in their folder, and in both cases registering must fail
    // without touching the file or adding to the folder.
    const std::string theirs = dir / "theirs";
    tovra::test::makeDirs(theirs);
    const std::string text = "[Desktop Entry]\nExec=/usr/bin/true\n";
    tovra::test::writeFile(theirs + "/their.desktop", text);
    ASSERT_EQ(::chown((theirs + "/their.desktop").c_str(), tovra::test::unprivilegedUid(),
                      tovra::test::unprivilegedGid()),
              0);
    ASSERT_EQ(::chown(theirs.c_str(), tovra::test::unprivilegedUid(), tovra::test::unprivilegedGid()), 0);
    for (const std::string& target : {theirs + "/their.desktop", theirs + "/new.desktop"}) {
        ::unlink(entry.c_str());
        link(target, entry);
        AutostartLoginItem item(folder, program);
        EXPECT_FALSE(item.setRegistered(true)) << target;
        EXPECT_EQ(linkText(entry), target);
    }
    EXPECT_EQ(tovra::test::readFile(theirs + "/their.desktop"), text);
    EXPECT_EQ(tovra::FS::contentsOfDirectory(theirs), std::vector<std::string>{"their.desktop"});
}

// Run as root with a user's config folder (sudo -E, su without "-"), the user's links must not make
// root write into root's own files or folders: the entry is written through a link only where the link,
// its folder and the file it leads to belong to whoever runs the program.
TEST(AutostartLoginItemAsRoot, NeverWritesThroughAnotherUsersLinkIntoRootsFiles) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to another user";
    }
    TempDir dir;
    const uid_t uid = tovra::test::unprivilegedUid();
    const gid_t gid = tovra::test::unprivilegedGid();
    // lchown changes the owner of a link itself rather than of what it leads to, so the user's
    // links really belong to the user.
    const auto giveAway = [&](const std::string& path) {
        ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    };
    const auto linkAs = [&](const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
        giveAway(at);
    };
    // Root's: a file (standing for /etc/passwd), and a folder (standing for /etc/xdg/autostart).
    const std::string roots = dir / "roots";
    const std::string passwd = roots + "/passwd";
    const std::string rootsAutostart = roots + "/xdg-autostart";
    tovra::test::makeDirs(rootsAutostart);
    tovra::test::writeFile(passwd, "root:x:0:0:root:/root:/bin/bash\n");
    const std::string program = dir / "bin/tovra";
    // Root's file that starts this program already, so that switching off would have to write it.
    const std::string startsUs = roots + "/starts.desktop";
    tovra::test::writeFile(startsUs, *autostartEntryText(program));

    struct Row {
        const char* name;
        /// Makes the user's autostart folder (given its config folder) and the link in it.
        std::function<void(const std::string& config)> make;
        /// The user's link, given the config folder.
        std::function<std::string(const std::string& config)> link;
    };
    // Tells, per row, which path is the user's link, so the check after switching can find it
    // whichever way the row was built.
    const auto entryLink = [](const std::string& config) { return config + "/autostart/tovra.desktop"; };
    const auto folderLink = [](const std::string& config) { return config + "/autostart"; };
    const Row rows[] = {
        {"the entry, a link to root's file",
         [&](const std::string& config) {
             tovra::test::makeDirs(config + "/autostart");
             giveAway(config + "/autostart");
             linkAs(passwd, config + "/autostart/tovra.desktop");
         },
         entryLink},
        {"the entry, a link to a missing name in root's folder",
         [&](const std::string& config) {
             tovra::test::makeDirs(config + "/autostart");
             giveAway(config + "/autostart");
             linkAs(rootsAutostart + "/tovra.desktop", config + "/autostart/tovra.desktop");
         },
         entryLink},
        {"the entry, a relative link to root's file that starts this program",
         [&](const std::string& config) {
             tovra::test::makeDirs(config + "/autostart");
             giveAway(config + "/autostart");
             // The link sits in dir/home/.config/autostart, so three .. steps reach dir and the
             // target is dir/roots/starts.desktop.
             linkAs("../../../roots/starts.desktop", config + "/autostart/tovra.desktop");
         },
         entryLink},
        {"the autostart folder, a link to root's folder",
         [&](const std::string& config) { linkAs(rootsAutostart, config + "/autostart"); }, folderLink},
    };
    // Root's files as they are: their text, inode and mode, and what root's folders hold.
    const auto rootsFiles = [&] {
        // The snapshot joins each root file's text with the inode and mode lstat reports, so a
        // rewrite, a replacement by rename or a chmod each change it. It also lists the names in
        // root's two folders, so any new file shows.
        std::vector<std::string> seen;
        for (const std::string& path : {passwd, startsUs}) {
            struct stat st {};
            EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
            seen.push_back(tovra::test::readFile(path) + " inode " + std::to_string(st.st_ino) + " mode " +
                           std::to_string(st.st_mode));
        }
        for (const std::string& folder : {roots, rootsAutostart}) {
            for (const auto& name : tovra::FS::contentsOfDirectory(folder)) {
                seen.push_back(folder + "/" + name);
            }
        }
        return seen;
    };
    const auto before = rootsFiles();
    for (const auto& row : rows) {
        const std::string home = dir / "home";
        tovra::test::makeDirs(home + "/.config");
        giveAway(home);
        giveAway(home + "/.config");
        row.make(home + "/.config");
        AutostartLoginItem item(home + "/.config/autostart", program);
        // Neither switch may write here, so each may report success only where the entry already
        // reads as asked: on where it was on, off where it was off.
        const bool wasOn = item.isEnabled();

        EXPECT_EQ(item.setRegistered(true), wasOn) << row.name << ": only where it was on already";
        EXPECT_EQ(rootsFiles(), before) << row.name << ", switched on";
        EXPECT_EQ(item.setRegistered(false), !wasOn) << row.name << ": only where it was off already";
        EXPECT_EQ(rootsFiles(), before) << row.name << ", switched off";
        EXPECT_EQ(item.isEnabled(), wasOn) << row.name;
        struct stat st {};
        EXPECT_TRUE(::lstat(row.link(home + "/.config").c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            << row.name << ": the user's link stays";
        // The whole home is removed after each row, so the next row builds its config afresh.
        std::filesystem::remove_all(home);
    }

    // The user's own links, in the user's own folders, serve the user: switched as that user, the
    // entry is written where the link leads.
    const std::string home = dir / "user";
    tovra::test::makeDirs(home + "/.config/autostart");
    tovra::test::makeDirs(home + "/dotfiles");
    for (const std::string& path :
         {home, home + "/.config", home + "/.config/autostart", home + "/dotfiles"}) {
        giveAway(path);
    }
    linkAs("../../dotfiles/tovra.desktop", home + "/.config/autostart/tovra.desktop");
    // The lambda's string carries both results at once: registering as the user must succeed and
    // the entry must then read as on.
    const auto asUser = tovra::test::runUnprivileged([&] {
        AutostartLoginItem item(home + "/.config/autostart", program);
        const std::string switched = item.setRegistered(true) ? "on" : "refused";
        return switched + (item.isEnabled() ? " enabled" : " disabled");
    });
    EXPECT_EQ(asUser, "on enabled");
    // The user's own link is followed, so the file behind it must now start this program.
    EXPECT_TRUE(autostartEntryStarts(tovra::test::readFile(home + "/dotfiles/tovra.desktop"), program));
}

// A program path holding the byte 0xff cannot be quoted for Exec, so registering fails before any
// entry file is made.
TEST_F(AutostartFolderTest, AProgramPathThatIsNotUtf8CannotBeRegistered) {
    AutostartLoginItem item(folder, dir / "bad\xff/tovra");
    EXPECT_FALSE(item.setRegistered(true));
    EXPECT_FALSE(tovra::test::pathExists(item.entryPath()));
}

}  // namespace
}  // namespace tovra::app
