/*
 * Builds the two kinds of rule: one that asks a job's file-system answers, and one that allows
 * every way.
 */
#include "TovraCore/platform/AskRule.hpp"

#include "TovraCore/platform/FileSystemAnswers.hpp"

namespace tovra {

AskRule::AskRule(FileSystemAnswers& answers, std::stop_token stop)
    : test_([&answers, stop = std::move(stop)](std::string_view way) { return answers.mayAsk(way, stop); }) {
}

AskRule AskRule::everyWay() {
    return AskRule([](std::string_view) { return true; });
}

}  // namespace tovra
