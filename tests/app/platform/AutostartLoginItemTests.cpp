#include <gtest/gtest.h>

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

TEST(DesktopEntry, ExecValueQuotesThePathThenDoublesBackslashes) {
    // Quoting gives "/opt/a b/\"\$x\\\`%" and the string-level escape doubles each backslash.
    EXPECT_EQ(desktop_entry::execValue("/opt/a b/\"$x\\`%"), R"("/opt/a b/\\"\\$x\\\\\\`%%")");
    EXPECT_EQ(desktop_entry::execValue("/usr/bin/tovra"), R"("/usr/bin/tovra")");
    EXPECT_EQ(desktop_entry::execValue(""), std::nullopt);
    EXPECT_EQ(desktop_entry::execValue("/opt/\xff/tovra"), std::nullopt);
}

TEST(DesktopEntry, ExecValueReadsBackAsTheSameSingleArgument) {
    for (const std::string path :
         {"/opt/My Apps/tovra", "/opt/to\"vra", "/home/al/$HOME/tovra", "/opt/back\\slash\\",
          "/opt/100%/tovra", "/opt/tick`x`", "/opt/two  spaces", "/opt/line\nbreak\tand tab\r",
          "/opt/İndirilenler/tovra"}) {
        const auto value = desktop_entry::execValue(path);
        ASSERT_TRUE(value) << path;
        EXPECT_EQ(value->find('\n'), std::string::npos) << path;
        EXPECT_EQ(desktop_entry::execArguments(*value), std::vector<std::string>{path}) << *value;
    }
}

TEST(DesktopEntry, ExecArgumentsOfHandWrittenLines) {
    using Arguments = std::optional<std::vector<std::string>>;
    EXPECT_EQ(desktop_entry::execArguments("/usr/bin/tovra --hidden %U"),
              (Arguments{{"/usr/bin/tovra", "--hidden", "%U"}}));
    EXPECT_EQ(desktop_entry::execArguments(R"(  "/opt/a b/tovra"	x )"),
              (Arguments{{"/opt/a b/tovra", "x"}}));
    EXPECT_EQ(desktop_entry::execArguments(R"(/opt/a\sb)"), (Arguments{{"/opt/a", "b"}}));
    EXPECT_EQ(desktop_entry::execArguments(R"("/opt/open)"), std::nullopt);
    EXPECT_EQ(desktop_entry::execArguments(""), Arguments{std::vector<std::string>{}});
}

TEST(DesktopEntry, MainGroupOnly) {
    const auto entries = desktop_entry::mainGroup(
        "# comment\n[Other]\nExec=/bin/false\n[Desktop Entry]\r\nExec = /usr/bin/tovra \r\n"
        "Exec=/bin/second\nName[tr]=Tovra TR\nno equals sign\n[Desktop Action x]\nHidden=true\n");
    EXPECT_EQ(entries,
              (std::map<std::string, std::string>{{"Exec", "/usr/bin/tovra"}, {"Name[tr]", "Tovra TR"}}));
}

TEST(AutostartLoginItem, FolderFollowsAnAbsoluteConfigHomeOnly) {
    const std::string home = "/home/al";
    EXPECT_EQ(AutostartLoginItem::autostartFolderFor("/cfg/", home), "/cfg/autostart");
    EXPECT_EQ(AutostartLoginItem::autostartFolderFor(std::nullopt, home), "/home/al/.config/autostart");
    EXPECT_EQ(AutostartLoginItem::autostartFolderFor("", home), "/home/al/.config/autostart");
    EXPECT_EQ(AutostartLoginItem::autostartFolderFor("cfg", home), "/home/al/.config/autostart");
}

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

class AutostartFolderTest : public ::testing::Test {
protected:
    TempDir dir;
    const std::string folder = dir / "config/autostart";
    // A build folder with a space, a quote and a dollar sign in its path.
    const std::string program = dir / "my builds/\"quoted\" $HOME/tovra";
};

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

    EXPECT_TRUE(item.setRegistered(false));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(tovra::test::pathExists(item.entryPath()));
    EXPECT_TRUE(item.setRegistered(false)) << "nothing to remove is no failure";
}

TEST_F(AutostartFolderTest, AnAutostartFileInsteadOfAFolderRefusesRegistering) {
    tovra::test::writeFile(folder, "not a folder");
    AutostartLoginItem item(folder, program);

    EXPECT_FALSE(item.setRegistered(true));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(tovra::test::readFile(folder), "not a folder");
}

TEST_F(AutostartFolderTest, AnEntryOfAMovedBuildReadsAsOffUntilRegisteredAgain) {
    AutostartLoginItem oldBuild(folder, dir / "old/tovra");
    ASSERT_TRUE(oldBuild.setRegistered(true));

    AutostartLoginItem moved(folder, program);
    EXPECT_FALSE(moved.isEnabled());

    ASSERT_TRUE(moved.setRegistered(true));
    EXPECT_TRUE(moved.isEnabled());
    EXPECT_FALSE(oldBuild.isEnabled());
}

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
    TempDir dir;
    const tovra::test::ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
    const std::string self = ProcFS::ownExecutablePath().value();
    const std::string entryPath = dir / "config/autostart/tovra.desktop";
    const AutostartLoginItem item = AutostartLoginItem::forThisProgram();
    ASSERT_EQ(item.entryPath(), entryPath);
    EXPECT_FALSE(item.isEnabled()) << "no entry yet";

    const std::string written = *autostartEntryText(self);
    std::string switchedOff = written;
    switchedOff.replace(switchedOff.find("X-GNOME-Autostart-enabled=true"), 30,
                        "X-GNOME-Autostart-enabled=false");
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
    void SetUp() override { tovra::test::makeDirs(folder); }

    void link(const std::string& target, const std::string& at) const {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    }

    [[nodiscard]] std::string linkText(const std::string& at) const {
        std::string text(4096, '\0');
        const ssize_t length = ::readlink(at.c_str(), text.data(), text.size());
        return length < 0 ? std::string() : text.substr(0, static_cast<std::size_t>(length));
    }

    const std::string entry = folder + "/tovra.desktop";
    const std::string repository = dir / "dotfiles/autostart";
    const std::string kept = repository + "/tovra.desktop";
};

TEST_F(LinkedAutostartTest, ALinkedEntryReadsAsTheDesktopReadsItThroughTheLink) {
    const std::string ours = *autostartEntryText(program);
    tovra::test::makeDirs(repository);
    tovra::test::writeFile(dir / "dotfiles/hidden.desktop", ours + "Hidden=true\n");
    tovra::test::makeDirs(dir / "dotfiles/folder.desktop");
    ASSERT_EQ(::mkfifo((dir / "dotfiles/fifo.desktop").c_str(), 0600), 0);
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
    tovra::test::writeFile(kept, ours);
    link(kept, dir / "dotfiles/second-link");
    const AutostartLoginItem item(folder, program);
    for (const auto& row : rows) {
        ::unlink(entry.c_str());
        link(row.target, entry);
        EXPECT_EQ(item.isEnabled(), row.enabled) << row.name;
    }

    // The whole folder kept as a link.
    const std::string linkedFolder = dir / "linked-config/autostart";
    tovra::test::makeDirs(dir / "linked-config");
    link(repository, linkedFolder);
    EXPECT_TRUE(AutostartLoginItem(linkedFolder, program).isEnabled());
}

TEST_F(LinkedAutostartTest, SwitchingWithALinkedEntryKeepsTheUsersLink) {
    const struct {
        const char* name;
        /// What the user's file holds before the switch; absent for a link leading nowhere yet.
        std::optional<std::string> before;
    } rows[] = {
        {"an entry hidden by hand", *autostartEntryText(program) + "Hidden=true\n"},
        {"another program's entry", std::string("[Desktop Entry]\nExec=/usr/bin/true\n")},
        {"a link leading nowhere yet", std::nullopt},
    };
    for (const auto& row : rows) {
        tovra::test::makeDirs(repository);
        if (row.before) {
            tovra::test::writeFile(kept, *row.before);
        }
        link("../../dotfiles/autostart/tovra.desktop", entry);
        AutostartLoginItem item(folder, program);
        ASSERT_FALSE(item.isEnabled()) << row.name;

        ASSERT_TRUE(item.setRegistered(true)) << row.name;
        EXPECT_TRUE(item.isEnabled()) << row.name;
        EXPECT_EQ(linkText(entry), "../../dotfiles/autostart/tovra.desktop") << row.name;
        EXPECT_EQ(tovra::test::readFile(kept), *autostartEntryText(program)) << row.name;
        EXPECT_EQ(tovra::FS::contentsOfDirectory(repository), std::vector<std::string>{"tovra.desktop"})
            << row.name << ": written atomically beside the user's file";
        EXPECT_EQ(tovra::FS::contentsOfDirectory(folder), std::vector<std::string>{"tovra.desktop"})
            << row.name;

        // Off removes the link only: the user's file stays as it is.
        ASSERT_TRUE(item.setRegistered(false)) << row.name;
        EXPECT_FALSE(item.isEnabled()) << row.name;
        EXPECT_FALSE(tovra::test::pathExists(entry)) << row.name;
        EXPECT_EQ(tovra::test::readFile(kept), *autostartEntryText(program)) << row.name;
        ASSERT_EQ(::unlink(kept.c_str()), 0);
    }
}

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
    std::vector<std::string> left{"fifo"};
    // A null device of the test's own (root may make one), so that a fault here could never replace
    // the system's.
    if (::mknod((dir / "dotfiles/null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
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

TEST_F(AutostartFolderTest, AProgramPathThatIsNotUtf8CannotBeRegistered) {
    AutostartLoginItem item(folder, dir / "bad\xff/tovra");
    EXPECT_FALSE(item.setRegistered(true));
    EXPECT_FALSE(tovra::test::pathExists(item.entryPath()));
}

}  // namespace
}  // namespace tovra::app
