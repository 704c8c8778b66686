// muParser linked into the program (the Windows build, where expdat.exe carries
// everything it needs): its functions are there from the start, nothing is
// loaded, and nothing can be missing.

#include "muparserlibrary.h"

namespace lxe::curve {

void MuParserLibrary::Closer::operator()(void*) const {}

Result<std::shared_ptr<const MuParserLibrary>> MuParserLibrary::open(const std::string&) {
    auto library = std::make_shared<MuParserLibrary>(MuParserLibrary{});
    library->api_ = MuParserApi{&mupCreate,    &mupRelease, &mupSetExpr,    &mupDefineVar,
                                &mupEvalMulti, &mupError,   &mupErrorReset, &mupGetErrorMsg};
    return std::shared_ptr<const MuParserLibrary>(std::move(library));
}

Result<std::shared_ptr<const MuParserLibrary>> MuParserLibrary::shared() {
    static const Result<std::shared_ptr<const MuParserLibrary>> library = open("muparser");
    return library;
}

MuParser::MuParser(std::shared_ptr<const MuParserLibrary> library)
    : library_(std::move(library))
    , handle_(library_->api().create(muBASETYPE_FLOAT)) {}

MuParser::~MuParser() {
    library_->api().release(handle_);
}

} // namespace lxe::curve
