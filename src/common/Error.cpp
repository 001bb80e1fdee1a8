/*
 * Stores each error's message with its UTF-8 copy, which what() returns.
 */
#include "common/Error.h"

#include <utility>

namespace recodex {

Error::Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

Abort::Abort() : Error(QStringLiteral("Operation aborted")) {}

} // namespace recodex
