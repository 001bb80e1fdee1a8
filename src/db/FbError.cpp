// The database error; see FbError.h.
#include "db/FbError.h"

namespace recodex {

EFbError::EFbError(QStringList statusTexts, int sqlCode, long gdsCode, bool fatal)
    : Error(statusTexts.join(QLatin1Char('\r'))),
      statusTexts_(std::move(statusTexts)),
      sqlCode_(sqlCode),
      gdsCode_(gdsCode),
      fatal_(fatal)
{
}

EFbError::EFbError(const QString& message)
    : Error(message), statusTexts_{message}
{
}

} // namespace recodex
