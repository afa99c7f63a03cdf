#pragma once
// Engine failures reach callers as the library's own error.
#include <QString>
#include <exception>

#include "LocalPath.h"
#include "CodeLibrary.h"

namespace codedb {

// Runs `work`, turning engine failures into CodeLibraryError with `what`
// ("无法读取代码库 %1" or the like) in front of the engine's reason.
template <typename F>
auto translatingErrors(const QString& what, F&& work) {
    try {
        return work();
    } catch (const CodeLibraryError&) {
        throw;
    } catch (const std::exception& e) {
        throw CodeLibraryError(QStringLiteral("%1：%2").arg(what, fromLocalBytes(e.what())));
    }
}

}  // namespace codedb
