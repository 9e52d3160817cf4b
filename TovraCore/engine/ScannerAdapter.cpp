/*
 * Splits factory outcomes into an adapter's findings and issues, moving each present value out and
 * keeping the order in which the outcomes arrive.
 */
#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

void AdapterOutput::append(FactoryOutcome outcome) {
    if (outcome.finding) {
        findings.push_back(std::move(*outcome.finding));
    }
    if (outcome.issue) {
        issues.push_back(std::move(*outcome.issue));
    }
}

void AdapterOutput::appendAll(std::vector<FactoryOutcome> outcomes) {
    for (auto& outcome : outcomes) {
        append(std::move(outcome));
    }
}

}  // namespace tovra
