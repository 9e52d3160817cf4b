/*
 * Checks every trash_reason builder against the en and tr Localizable.json tables of the core
 * resource bundle. Each key must exist there, start with "trash.error.", and have as many "%@"
 * placeholders as the built text has arguments. The unreadable reason must end with the system
 * message for its errno.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "TovraCore/model/CoreResourceBundle.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

// Counts non-overlapping "%@" by stepping past each match, so "%@%@" gives 2 and an empty text
// gives 0.
std::size_t placeholders(const std::string& text) {
    std::size_t count = 0;
    for (auto at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + 2)) {
        ++count;
    }
    return count;
}

TEST(TrashReasons, EveryReasonHasATextWithOnePlaceholderPerArgument) {
    namespace reason = trash_reason;
    const std::vector<LocalizedText> reasons{
        reason::badPath("/p"),
        reason::missing("/p"),
        reason::unreadable("/p", EACCES),
        reason::parentChanged("/p"),
        reason::identityChanged("/p"),
        reason::protectedFolder("/p"),
        reason::crossDevice("/p"),
        reason::noTrashOnDevice("/t"),
        reason::trashNotMade("/t"),
        reason::trashUnusable("/t"),
        reason::noFreeName("/p"),
        reason::notRecorded("/p"),
        reason::moveFailed("/p", EIO),
        reason::restoreFailed("/d", EIO),
        reason::restoreCrossDevice("/d"),
        reason::didNotAnswer("/p", "/m"),
    };
    // An ASSERT inside the loop stops the test at the first missing key, before get<std::string>
    // can be called on an absent entry.
    for (const char* language : {"en", "tr"}) {
        const std::string path =
            coreResourceBundle().resourcePath(std::string(language) + ".lproj/Localizable.json");
        const auto table = json::Json::parse(test::readFile(path));
        for (const auto& text : reasons) {
            ASSERT_TRUE(table.contains(text.key)) << language << ": " << text.key;
            EXPECT_EQ(placeholders(table[text.key].get<std::string>()), text.args.size())
                << language << ": " << text.key;
            EXPECT_EQ(text.key.rfind("trash.error.", 0), 0u) << text.key;
        }
    }
    // The errno message is the last argument, and different codes must give different messages.
    EXPECT_EQ(reason::unreadable("/p", EACCES).args.back(), reason::systemMessage(EACCES));
    EXPECT_NE(reason::systemMessage(EACCES), reason::systemMessage(ENOENT));
}

}  // namespace
}  // namespace tovra
