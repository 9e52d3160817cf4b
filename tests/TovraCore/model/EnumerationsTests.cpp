/*
 * Checks the enumeration helpers. Every case's stored text reads back to that case, and only the
 * exact text does. FindingCategory cases come in declaration order. stricter, stronger,
 * reversibility and section pick the expected values.
 */
#include <gtest/gtest.h>

#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/Enumerations.hpp"

namespace tovra {
namespace {

// Walks allCases for E. The ASSERT ends the loop at the first case whose storedText does not parse
// back, printing that text.
template <class E>
void expectRoundTrip() {
    for (const E value : allCases<E>()) {
        const auto text = storedText(value);
        ASSERT_EQ(fromStoredText<E>(text), value) << text;
    }
}

TEST(Enumerations, StoredTextsRoundTripForEveryCase) {
    expectRoundTrip<DataClass>();
    expectRoundTrip<ProtectionState>();
    expectRoundTrip<OperationKind>();
    expectRoundTrip<Reversibility>();
    expectRoundTrip<MeasurementConfidence>();
    expectRoundTrip<FileKind>();
    expectRoundTrip<TargetKind>();
    expectRoundTrip<FindingCategory>();
    expectRoundTrip<FindingSection>();
    expectRoundTrip<ScanIssueKind>();
    expectRoundTrip<AppLanguage>();
    expectRoundTrip<ProtectedEntry::Kind>();
}

TEST(Enumerations, OnlyExactTextsReadBack) {
    for (const char* text :
         {"Regenerable", "regenerable ", " regenerable", "", "REGENERABLE", "regenerable\n"}) {
        // Capitals, surrounding spaces, a trailing newline and the empty string all fail, since no
        // normalising happens.
        EXPECT_FALSE(fromStoredText<DataClass>(text).has_value()) << '"' << text << '"';
    }
    EXPECT_EQ(fromStoredText<DataClass>("regenerable"), DataClass::regenerable);
}

TEST(Enumerations, CategoriesInDeclarationOrder) {
    const auto all = allCases<FindingCategory>();
    // There are 23 categories, running from largeFile to system.
    ASSERT_EQ(all.size(), 23u);
    EXPECT_EQ(all.front(), FindingCategory::largeFile);
    EXPECT_EQ(all.back(), FindingCategory::system);
    // Stored texts keep the case names verbatim, acronyms included.
    EXPECT_EQ(storedText(FindingCategory::androidAVD), "androidAVD");
    EXPECT_EQ(storedText(FindingCategory::xcodeDeviceSupport), "xcodeDeviceSupport");
}

TEST(Enumerations, StricterKeepsTheLaterDeclaredClass) {
    // The result does not depend on argument order, only on which class is declared later.
    EXPECT_EQ(stricter(DataClass::userData, DataClass::redownloadRequired), DataClass::userData);
    EXPECT_EQ(stricter(DataClass::unknown, DataClass::regenerable), DataClass::unknown);
    EXPECT_EQ(stricter(DataClass::regenerable, DataClass::redownloadRequired), DataClass::redownloadRequired);
}

TEST(Enumerations, StrongerFollowsPrecedenceAndKeepsTheFirstOnATie) {
    using P = ProtectionState;
    EXPECT_EQ(stronger(P::usageUncertain, P::inUse), P::inUse);
    EXPECT_EQ(stronger(P::inUse, P::permissionDenied), P::permissionDenied);
    EXPECT_EQ(stronger(P::userProtected, P::permissionDenied), P::userProtected);
    EXPECT_EQ(stronger(P::inactiveVerified, P::usageUncertain), P::usageUncertain);
    EXPECT_EQ(stronger(P::inUse, P::inUse), P::inUse);
    EXPECT_TRUE(isInactiveVerified(P::inactiveVerified));
    EXPECT_FALSE(isInactiveVerified(P::usageUncertain));
}

TEST(Enumerations, ReversibilityAndSection) {
    EXPECT_EQ(reversibility(OperationKind::moveToTrash), Reversibility::trashRestorable);
    EXPECT_EQ(reversibility(OperationKind::dockerBuildCachePrune), Reversibility::irreversibleToolAction);
    EXPECT_EQ(reversibility(OperationKind::dockerImageRemove), Reversibility::irreversibleToolAction);
    EXPECT_EQ(reversibility(OperationKind::analyzeOnly), Reversibility::analysisOnly);

    // Each bool adds 0 or 1, counting how many categories map to each section.
    int largeFiles = 0;
    int system = 0;
    for (const auto category : allCases<FindingCategory>()) {
        largeFiles += section(category) == FindingSection::largeFiles;
        system += section(category) == FindingSection::system;
    }
    EXPECT_EQ(largeFiles, 2);
    EXPECT_EQ(system, 1);
    EXPECT_EQ(section(FindingCategory::installer), FindingSection::largeFiles);
    EXPECT_EQ(section(FindingCategory::dockerDisk), FindingSection::appsAndProjects);
    EXPECT_EQ(section(FindingCategory::system), FindingSection::system);
}

}  // namespace
}  // namespace tovra
