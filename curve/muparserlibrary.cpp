/*
 * Loads muParser at run time with dlopen and fills MuParserApi by looking up each C function by
 * name. open fails with MuParserMissing when the library will not load and with MuParserIncomplete
 * when any function is absent; both errors carry the soname and dlerror's reason. shared keeps one
 * result per process and gives the same success or error to every caller. A MuParser holds a
 * shared_ptr to its library, so the library lives at least as long as any parser made from it.
 */
#include "muparserlibrary.h"

#include <dlfcn.h>

namespace lxe::curve {

namespace {

template <typename Function> bool lookUp(void* handle, const char* name, Function& function) {
    // dlsym returns an untyped pointer, which is cast to the exact function type of the
    // MuParserApi field it fills.
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

std::string lastLoadError() {
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "unknown reason";
}

} // namespace

void MuParserLibrary::Closer::operator()(void* handle) const {
    ::dlclose(handle);
}

Result<std::shared_ptr<const MuParserLibrary>> MuParserLibrary::open(const std::string& soname) {
    const auto cannotLoad = [&soname](ErrorCode code) {
        Error error(code);
        error.value = soname;
        error.text = lastLoadError();
        return finished(std::move(error));
    };
    auto library = std::make_shared<MuParserLibrary>(MuParserLibrary{});
    // Never unmapped, not even when the last parser and handle are gone: the
    // OpenMP runtime muParser brings along keeps state of its own until exit.
    library->handle_.reset(::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!library->handle_) {
        return cannotLoad(ErrorCode::MuParserMissing);
    }
    void* handle = library->handle_.get();
    MuParserApi& api = library->api_;
    // && stops at the first name not found and leaves the later fields null; any miss fails the
    // open, so no half-filled api is returned.
    const bool found =
        lookUp(handle, "mupCreate", api.create) && lookUp(handle, "mupRelease", api.release) &&
        lookUp(handle, "mupSetExpr", api.setExpression) &&
        lookUp(handle, "mupDefineVar", api.defineVariable) &&
        lookUp(handle, "mupEvalMulti", api.evaluate) && lookUp(handle, "mupError", api.failed) &&
        lookUp(handle, "mupErrorReset", api.resetError) &&
        lookUp(handle, "mupGetErrorMsg", api.errorMessage);
    if (!found) {
        return cannotLoad(ErrorCode::MuParserIncomplete);
    }
    return std::shared_ptr<const MuParserLibrary>(std::move(library));
}

Result<std::shared_ptr<const MuParserLibrary>> MuParserLibrary::shared() {
    // This is a function-local static, so the library is opened once, on first use; a failed load
    // is kept and is not tried again.
    static const Result<std::shared_ptr<const MuParserLibrary>> library =
        open(LXE_MUPARSER_LIBRARY);
    return library;
}

MuParser::MuParser(std::shared_ptr<const MuParserLibrary> library)
    : library_(std::move(library))
    , handle_(library_->api().create(muBASETYPE_FLOAT)) {}

MuParser::~MuParser() {
    library_->api().release(handle_);
}

} // namespace lxe::curve
