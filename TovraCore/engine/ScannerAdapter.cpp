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

}  // namespace tovra
