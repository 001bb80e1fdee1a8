// The database error; see FbError.h.
#include "db/FbError.h"

namespace recodex {

// The message joins the status texts with one CR, so a single text becomes the message unchanged
// and an empty list gives an empty message.
EFbError::EFbError(QStringList statusTexts, int sqlCode, long gdsCode, bool fatal, bool endsWork)
    : EDatabaseError(statusTexts.join(QLatin1Char('\r'))),
      statusTexts_(std::move(statusTexts)),
      sqlCode_(sqlCode),
      gdsCode_(gdsCode),
      fatal_(fatal),
      endsWork_(endsWork)
{
}

EFbError::EFbError(const QString& message) : EDatabaseError(message), statusTexts_{message} {}

} // namespace recodex
