#pragma once
// Engine failures reach callers as the library's own error.
#include <QString>
#include <exception>

#include "CodeLibrary.h"
#include "LocalPath.h"

namespace codedb {

// `what` ("无法读取代码库 %1" or the like) in front of the engine's reason,
// unless the reason names the file `path` itself: it then says what failed
// on its own, and the path would be named twice.
inline QString failureText(const QString& what, const QString& path, const QString& reason) {
    if (!path.isEmpty() && reason.contains(path)) return reason;
    return QStringLiteral("%1：%2").arg(what, reason);
}

// Runs `work`, turning engine failures into CodeLibraryError (see
// failureText; `path` may be empty).
template <typename F>
auto translatingErrors(const QString& what, const QString& path, F&& work) {
    try {
        return work();
    } catch (const CodeLibraryError&) {
        throw;
    } catch (const std::exception& e) {
        throw CodeLibraryError(failureText(what, path, fromLocalBytes(e.what())));
    }
}

template <typename F>
auto translatingErrors(const QString& what, F&& work) {
    return translatingErrors(what, QString(), std::forward<F>(work));
}

}  // namespace codedb
