#pragma once

#include "result.h"

#include <memory>
#include <muParserDLL.h>
#include <string>

// muParser, loaded the first time a formula is evaluated rather than by every
// start of expdat: only `curve --formula` needs it, and the other commands
// start faster without it (and the OpenMP runtime it brings along). Its C
// interface (muParserDLL.h) is looked up by name, so nothing links it.
namespace lxe::curve {

// The functions of muParser's C interface that a formula uses.
struct MuParserApi {
    decltype(&mupCreate) create = nullptr;
    decltype(&mupRelease) release = nullptr;
    decltype(&mupSetExpr) setExpression = nullptr;
    decltype(&mupDefineVar) defineVariable = nullptr;
    decltype(&mupEvalMulti) evaluate = nullptr;
    decltype(&mupError) failed = nullptr;
    decltype(&mupErrorReset) resetError = nullptr;
    decltype(&mupGetErrorMsg) errorMessage = nullptr;
};

// Opens the library `soname` and looks up the functions above; an error names
// the library, why it cannot be loaded and the package that holds it. The
// library stays loaded as long as the result lives.
class MuParserLibrary {
public:
    static Result<std::shared_ptr<const MuParserLibrary>> open(const std::string& soname);
    // muParser as this build knows it (libmuparser.so.N of the Debian
    // package libmuparser2v5), opened once and kept for the process.
    static Result<std::shared_ptr<const MuParserLibrary>> shared();

    const MuParserApi& api() const { return api_; }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Closer> handle_;
    MuParserApi api_;
};

// One parser of a loaded library, released at the end of its scope.
class MuParser {
public:
    explicit MuParser(std::shared_ptr<const MuParserLibrary> library);
    ~MuParser();
    MuParser(const MuParser&) = delete;
    MuParser& operator=(const MuParser&) = delete;

    const MuParserApi& api() const { return library_->api(); }
    muParserHandle_t handle() const { return handle_; }

private:
    std::shared_ptr<const MuParserLibrary> library_;
    muParserHandle_t handle_;
};

} // namespace lxe::curve
