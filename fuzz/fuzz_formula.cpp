/*
 * Hands each input to the curve formula check through the shared driver.
 */
#include "fuzzdriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return lxe::fuzz::runCheck(lxe::fuzz::checkCurveFormula, data, size);
}
