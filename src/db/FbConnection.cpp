// The connection, its transactions and the error path; see FbConnection.h.
#include "db/FbConnection.h"

#include "common/CodePage.h"
#include "common/Error.h"
#include "common/Utf8Text.h"
#include "db/ClientSignals.h"
#include "db/FbCancel.h"
#include "db/FbClientLibrary.h"
#include "db/FbQuery.h"
#include "db/LibraryLoader.h"
#include "sql/Identifier.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace recodex {

namespace {

// The attachment is gone once one of these is in the status vector; the
// handles the client still holds are useless and a rollback would only fail.
bool isFatalCode(ISC_STATUS code)
{
    switch (code) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_shutdown:
    case isc_att_shutdown: return true;
    default: return false;
    }
}

// The attachment stays, but nothing more can be done in the work at hand: a
// page cannot be written (a full disk, a read-only file), the transaction was
// invalidated by such a failure, or the operation was cancelled.
bool isWorkEndingCode(ISC_STATUS code)
{
    switch (code) {
    case isc_io_write_err:
    case isc_trans_invalid:
    case isc_cancelled: return true;
    default: return false;
    }
}

template <class Test>
bool statusHasCode(const ISC_STATUS* status, Test test)
{
    // A status vector is a run of (kind, value) entries ending at isc_arg_end. A cstring entry
    // holds a length and a pointer, so it takes two slots after its kind; every other kind takes
    // one. Only isc_arg_gds values are error codes to test.
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_gds && test(*p))
            return true;
        p += (kind == isc_arg_cstring) ? 2 : 1;
    }
    return false;
}

QString normalizedOptionName(const QString& name)
{
    // The "FIREBIRD." prefix is dropped, so "firebird.Role" and "role" both become the key ROLE.
    QString key = name.trimmed().toUpper();
    if (key.startsWith(QLatin1String("FIREBIRD.")))
        key.remove(0, 9);
    return key;
}

void appendDpbItem(QByteArray& dpb, char item, const QByteArray& value)
{
    // One DPB item holds at most 255 bytes; longer values would corrupt the
    // block, so they are cut (no real user name, role or charset is longer).
    const QByteArray clipped = value.left(255);
    // Each item is laid out as its code, one length byte, then the bytes: user SYSDBA gives the
    // item code, 6, S Y S D B A.
    dpb.append(item);
    dpb.append(static_cast<char>(clipped.size()));
    dpb.append(clipped);
}

// A savepoint name as the script gave it; quoted only when it is not a plain
// identifier, so that SAVEPOINT a and ROLLBACK TO SAVEPOINT A still meet. A
// quoted identifier goes as written, so that "abc" is not folded to ABC.
QString savepointName(const QString& name)
{
    if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"')
        return name;
    // A plain name is an ASCII letter followed by ASCII letters, digits, _ or $. "sp_1" stays as
    // it is; "1abc" or a name with non-ASCII letters goes through QuoteIdentifier.
    bool plain = !name.isEmpty() && name.at(0).isLetter() && name.at(0).unicode() < 128;
    for (QChar c : name)
        plain = plain && c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_' || c == u'$');
    if (plain)
        return name;
    return QuoteIdentifier(name);
}

// UTF-8 into `out`, reusing its buffer; malformed sequences become U+FFFD.
void decodeUtf8Into(const char* data, qsizetype size, QString& out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    // An all-ASCII input skips the decoder: each byte is widened to one UTF-16 unit below.
    while (i < size && in[i] < 0x80)
        ++i;
    if (i < size) {
        // Never more UTF-16 units than bytes, so the buffer is large enough.
        thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder is shared by every call on this thread, so whatever state the previous input
        // left is cleared first.
        decoder.resetState();
        out.resize(size);
        QChar* end = decoder.appendToBuffer(out.data(), QByteArrayView(data, size));
        // The buffer was sized for the worst case of one unit per byte and is shrunk to what was
        // written.
        out.resize(end - out.constData());
        return;
    }
    out.resize(size);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype k = 0; k < size; ++k)
        o[k] = in[k];
}

} // namespace

// --- TFbTransaction ---------------------------------------------------------

TFbTransaction::TFbTransaction(TFbConnection* connection) { SetDefaultConnection(connection); }

TFbTransaction::~TFbTransaction()
{
    // The rollback is attempted only while the attachment lives. Cursors are closed first, so no
    // query keeps a cursor of the transaction being ended.
    if (Active() && connection_ && connection_->Connected()) {
        CloseQueries();
        ISC_STATUS_ARRAY status = {};
        connection_->Api().isc_rollback_transaction(status, &handle_);
    }
    handle_ = 0;
    // Unregistering keeps the connection's list free of a pointer to this destroyed object.
    if (connection_)
        connection_->UnregisterTransaction(this);
}

void TFbTransaction::SetDefaultConnection(TFbConnection* connection)
{
    if (connection == connection_)
        return;
    // An active transaction is rolled back on its old connection before the switch, so a handle
    // never moves to another attachment.
    if (Active())
        Rollback();
    if (connection_)
        connection_->UnregisterTransaction(this);
    connection_ = connection;
    if (connection_)
        connection_->RegisterTransaction(this);
}

TFbConnection& TFbTransaction::Connection()
{
    if (!connection_)
        throw EFbError(QStringLiteral("Connection is not defined"));
    return *connection_;
}

void TFbTransaction::Start(bool implicit, TFbIsolation isolation)
{
    TFbConnection& connection = Connection();
    // CheckConnected attaches if needed, so a first Start may connect.
    connection.CheckConnected();
    // Read committed with record versions and no wait: a conversion tool must
    // see committed work of its own other statements and fail fast on a lock
    // rather than hang behind another user.
    static const char readCommitted[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                         isc_tpb_nowait};
    static const char snapshot[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_nowait};
    const bool isSnapshot = isolation == TFbIsolation::Snapshot;
    // The layout the client expects for one database in isc_start_multiple: the db handle pointer,
    // the TPB length and the TPB bytes; the count passed is 1.
    struct {
        isc_db_handle* db;
        long length;
        const char* tpb;
    } teb = {connection.Handle(), static_cast<long>(isSnapshot ? sizeof snapshot : sizeof readCommitted),
             isSnapshot ? snapshot : readCommitted};
    ISC_STATUS_ARRAY status = {};
    connection.Api().isc_start_multiple(status, &handle_, 1, &teb);
    connection.Check(status);
    // implicit_ is set only once the start succeeded; Check throws before this line on failure.
    implicit_ = implicit;
}

void TFbTransaction::StartTransaction(TFbIsolation isolation)
{
    if (Active()) {
        implicit_ = false; // from now on held open until Commit or Rollback
        return;
    }
    Start(false, isolation);
}

void TFbTransaction::EnsureActive()
{
    if (!Active())
        Start(true);
}

void TFbTransaction::CloseQueries()
{
    // The list is moved out before the loop, so that whatever closing a cursor does to
    // openQueries_ cannot disturb the iteration; clear() makes the moved-from vector certainly
    // empty.
    const std::vector<TFbQuery*> queries = std::move(openQueries_);
    openQueries_.clear();
    for (TFbQuery* query : queries)
        query->CloseCursorQuietly();
}

void TFbTransaction::End(bool commit)
{
    TFbConnection& connection = Connection();
    // Queries are closed even when the commit or rollback then fails.
    CloseQueries();
    ISC_STATUS_ARRAY status = {};
    if (commit)
        connection.Api().isc_commit_transaction(status, &handle_);
    else
        connection.Api().isc_rollback_transaction(status, &handle_);
    // On failure Check throws before handle_ and implicit_ are reset, so the handle is kept.
    connection.Check(status);
    handle_ = 0;
    implicit_ = false;
}

void TFbTransaction::Commit()
{
    // RaiseError always throws, either the error or Abort, so End is never reached for an inactive
    // transaction.
    if (!Active())
        Connection().RaiseError(QStringLiteral("Can't perform operation on inactive transaction"));
    End(true);
}

void TFbTransaction::Rollback()
{
    if (!Active())
        Connection().RaiseError(QStringLiteral("Can't perform operation on inactive transaction"));
    End(false);
}

void TFbTransaction::CommitRetaining()
{
    if (!Active())
        Connection().RaiseError(QStringLiteral("Can't perform operation on inactive transaction"));
    ISC_STATUS_ARRAY status = {};
    Connection().Api().isc_commit_retaining(status, &handle_);
    Connection().Check(status);
}

void TFbTransaction::RollbackRetaining()
{
    if (!Active())
        Connection().RaiseError(QStringLiteral("Can't perform operation on inactive transaction"));
    ISC_STATUS_ARRAY status = {};
    Connection().Api().isc_rollback_retaining(status, &handle_);
    Connection().Check(status);
}

void TFbTransaction::AutoCommitAfter(const TFbQuery* finished)
{
    // Only a transaction that Start(true) opened for a statement ends by itself.
    if (!Active() || !implicit_)
        return;
    // Example: queries A and B have open cursors and A finishes, so the commit is retaining and
    // keeps B's cursor. When only A was open, the transaction ends with a full commit.
    const bool othersReading = std::any_of(openQueries_.begin(), openQueries_.end(),
                                           [finished](const TFbQuery* q) { return q != finished; });
    if (othersReading)
        CommitRetaining();
    else
        End(true);
}

void TFbTransaction::ExecuteImmediate(const QString& sql)
{
    TFbConnection& connection = Connection();
    // A transaction started here is not implicit, so AutoCommitAfter leaves it open until Commit
    // or Rollback.
    if (!Active())
        Start(false);
    const QByteArray text = connection.EncodeText(sql);
    ISC_STATUS_ARRAY status = {};
    // Length 0 tells the client to read the statement up to the terminating zero, which
    // QByteArray's data carries.
    connection.Api().isc_dsql_execute_immediate(status, connection.Handle(), &handle_, 0, text.constData(),
                                                static_cast<unsigned short>(connection.Dialect()), nullptr);
    connection.Check(status);
}

void TFbTransaction::Savepoint(const QString& name)
{
    ExecuteImmediate(QStringLiteral("SAVEPOINT ") + savepointName(name));
}

void TFbTransaction::ReleaseSavepoint(const QString& name)
{
    ExecuteImmediate(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(name));
}

void TFbTransaction::RollbackToSavepoint(const QString& name)
{
    ExecuteImmediate(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(name));
}

void TFbTransaction::Forget()
{
    // Handles are dropped without calling the client, for an attachment that is already gone;
    // queries forget theirs the same way.
    const std::vector<TFbQuery*> queries = std::move(openQueries_);
    openQueries_.clear();
    for (TFbQuery* query : queries)
        query->ForgetHandles();
    handle_ = 0;
    implicit_ = false;
}

// --- TFbConnection ----------------------------------------------------------

TFbConnection::TFbConnection() { defaultTransaction_ = std::make_unique<TFbTransaction>(this); }

TFbConnection::~TFbConnection()
{
    // Detached without AfterDisconnect, rolling back what is open.
    if (Connected())
        DropAttachment(false, true);
    // The default transaction is destroyed while the connection still exists, so it unregisters
    // itself normally.
    defaultTransaction_.reset();
    // Transactions and queries that outlive the connection lose their back pointer, so their own
    // destructors never reach this object.
    for (TFbTransaction* transaction : transactions_)
        transaction->connection_ = nullptr;
    for (TFbQuery* query : queries_) {
        query->ForgetHandles();
        query->connection_ = nullptr;
    }
}

void TFbConnection::SetDatabase(const QString& value)
{
    const QString trimmed = value.trimmed();
    // The same trimmed value keeps the connection; a new one disconnects first, so the next attach
    // uses it.
    if (trimmed == database_)
        return;
    if (Connected())
        Disconnect();
    database_ = trimmed;
}

void TFbConnection::SetServer(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed == server_)
        return;
    if (Connected())
        Disconnect();
    server_ = trimmed;
}

QString TFbConnection::Option(const QString& name) const { return options_.value(normalizedOptionName(name)); }

void TFbConnection::SetOption(const QString& name, const QString& value)
{
    options_.insert(normalizedOptionName(name), value);
}

bool TFbConnection::UseUnicode() const
{
    return Option(QStringLiteral("UseUnicode")).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

int TFbConnection::Dialect() const
{
    bool ok = false;
    const int dialect = Option(QStringLiteral("SQLDialect")).trimmed().toInt(&ok);
    // Anything missing, non-numeric or outside 1 to 3 falls back to 3: "0" and "abc" both give 3.
    return ok && dialect >= 1 && dialect <= 3 ? dialect : 3;
}

const FbClientApi& TFbConnection::Api() const
{
    // No library has been loaded before the first Connect, ClientVersion or CreateDatabase.
    if (!library_)
        throw Error(QStringLiteral("Cannot load client library: ") + Option(QStringLiteral("ClientLibrary")));
    return library_->api();
}

QString TFbConnection::AttachName() const
{
    if (server_.isEmpty())
        return database_;
    QString name = server_;
    // Example: server db1, port 3051, database /data/a.fdb gives db1/3051:/data/a.fdb. A port of 0
    // or less is left out, and no server gives the path alone.
    if (port_ > 0)
        name += u'/' + QString::number(port_);
    return name + u':' + database_;
}

QByteArray TFbConnection::BuildDpb() const
{
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    if (!username_.isEmpty())
        appendDpbItem(dpb, isc_dpb_user_name, username_.toUtf8());
    if (!password_.isEmpty())
        appendDpbItem(dpb, isc_dpb_password, password_.toUtf8());
    QString charset = Option(QStringLiteral("Charset")).trimmed();
    if (declared_) {
        // The engine then sends every column's bytes as stored, tagged with
        // the column's own character set.
        charset = QStringLiteral("NONE");
    } else if (unicode_) {
        // In Unicode mode only a Charset option of UTF8 keeps UTF8; any other value, empty
        // included, becomes UNICODE_FSS.
        const bool utf8 = charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
        charset = utf8 ? QStringLiteral("UTF8") : QStringLiteral("UNICODE_FSS");
    } else if (charset.isEmpty()) {
        charset = QStringLiteral("NONE");
    }
    appendDpbItem(dpb, isc_dpb_lc_ctype, charset.toLatin1());
    // ForcedWrites False switches the database file to asynchronous writes
    // (owner or SYSDBA only); unset leaves the file's setting alone.
    const QString forcedWrites = Option(QStringLiteral("ForcedWrites")).trimmed();
    if (!forcedWrites.isEmpty()) {
        // Any value other than "false", such as "true" or "0", asks for forced writes.
        const bool on = forcedWrites.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
        appendDpbItem(dpb, isc_dpb_force_write, QByteArray(1, on ? '\1' : '\0'));
    }
    const QString role = Option(QStringLiteral("Role")).trimmed();
    if (!role.isEmpty())
        appendDpbItem(dpb, isc_dpb_sql_role_name, role.toUtf8());
    // An index built at once (ALTER INDEX ACTIVE, a key added, a domain whose
    // character set changes) sorts every key of its table, and an in-process
    // engine keeps that sort in memory up to TempCacheLimit, 64 MB by default:
    // at half a million rows the whole of it, the largest part of this
    // program's peak. A smaller share spills to the temporary files sooner
    // and built the same index no slower. Firebird 4 and later take it from
    // the attachment that opens the database in-process; 3.0 holds it for the
    // whole process and 2.5 knows no such item, and both ignore it; a server
    // keeps its own setting.
    if (server_.isEmpty())
        appendDpbItem(dpb, isc_dpb_config, QByteArrayLiteral("TempCacheLimit = 16M"));
    // A non-ASCII path only means the same file when the server knows its
    // encoding; ASCII paths are left unmarked for clients older than 3.0.
    const QString name = AttachName();
    bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 128; });
    // The marker item carries no value: its length byte is zero.
    if (!ascii)
        dpb.append(static_cast<char>(isc_dpb_utf8_filename)).append('\0');
    return dpb;
}

void TFbConnection::PrepareTextCodec()
{
    unicode_ = UseUnicode();
    // DeclaredCharsets counts only when UseUnicode is off.
    declared_ = !unicode_ && Option(QStringLiteral("DeclaredCharsets"))
                                     .trimmed()
                                     .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // Codecs cached for the previous attachment, and the NONE reading, are dropped, because both
    // may differ on the next one.
    codecs_.fill(nullptr);
    noneResolved_ = false;
    const AnsiCodec& codec = AnsiCodec::system();
    singleByteAnsi_ = codec.isSingleByte();
    if (singleByteAnsi_) {
        // A single-byte ANSI code page is decoded once for all 256 bytes, so DecodeText then maps
        // each byte through ansiTable_.
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = static_cast<char>(b);
        const QString table = codec.decode(all);
        for (int b = 0; b < 256; ++b)
            ansiTable_[b] = table.at(b).unicode();
    }
}

QByteArray TFbConnection::EncodeText(QStringView text) const
{
    // The attachment talks UTF-8 in both Unicode and declared mode; otherwise text goes through
    // the system ANSI code page.
    return unicode_ || declared_ ? text.toUtf8() : AnsiCodec::system().encode(text);
}

void TFbConnection::DecodeText(const char* data, qsizetype size, QString& out) const
{
    if (unicode_ || declared_) {
        decodeUtf8Into(data, size, out);
        return;
    }
    if (!singleByteAnsi_) {
        // A multi-byte ANSI code page cannot be read byte by byte, so the whole text goes through
        // the codec.
        out = AnsiCodec::system().decode(QByteArrayView(data, size));
        return;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    out.resize(size);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype k = 0; k < size; ++k)
        o[k] = ansiTable_[in[k]];
}

const AnsiCodec* TFbConnection::CodecOf(int charsetId) const
{
    // Codecs are cached by the low byte of the id, each looked up once and kept until
    // PrepareTextCodec or ResolveNoneTextNow clears its slot.
    const auto slot = static_cast<std::size_t>(charsetId & 0xFF);
    if (!codecs_[slot]) {
        int codePage = 0;
        QString name = QString::number(charsetId);
        if (charsetId == kCharsetIdNone) {
            // NONE takes the code page of the resolved NONE reading; before resolution that is 0,
            // and the call throws.
            codePage = noneText_.CodePage;
            name = QStringLiteral("NONE");
        } else if (const TFbCharset* charset = FbCharsetById(charsetId)) {
            codePage = charset->CodePage;
            name = QString::fromLatin1(charset->Name);
        }
        // A failed lookup leaves the slot empty, so every later call for that set throws again.
        if (codePage == 0)
            throw Error(
                QStringLiteral("Text of character set %1 cannot be read: no code page is known for it").arg(name));
        codecs_[slot] = &AnsiCodec::forCodePage(codePage);
    }
    return codecs_[slot];
}

void TFbConnection::DecodeColumnText(int charsetId, const char* data, qsizetype size, QString& out) const
{
    if (!declared_) {
        DecodeText(data, size, out);
        return;
    }
    if (charsetId == kCharsetIdOctets) {
        // Latin-1 maps each byte to one of U+0000 to U+00FF, and EncodeColumnText's toLatin1 gives
        // the same bytes back.
        out = QString::fromLatin1(data, size);
        return;
    }
    const AnsiCodec* codec = CodecOf(charsetId);
    if (codec->codePage() == 65001)
        decodeUtf8Into(data, size, out);
    else
        codec->decodeInto(QByteArrayView(data, size), out);
}

QByteArray TFbConnection::EncodeColumnText(int charsetId, QStringView text) const
{
    if (!declared_)
        return EncodeText(text);
    if (charsetId == kCharsetIdOctets)
        return text.toLatin1();
    const AnsiCodec* codec = CodecOf(charsetId);
    return codec->codePage() == 65001 ? text.toUtf8() : codec->encode(text);
}

const TNoneTextReading& TFbConnection::NoneText()
{
    // Asking for the NONE reading attaches if needed; it is resolved lazily the first time.
    CheckConnected();
    if (!noneResolved_)
        ResolveNoneTextNow();
    return noneText_;
}

void TFbConnection::ResolveNoneTextNow()
{
    const QString setting = Option(QStringLiteral("NoneCharset"));
    QString databaseDefault;
    // With a setting the database default plays no part, so the catalog is read only without one.
    // A transaction and query of its own leave the default transaction as it was.
    if (setting.trimmed().isEmpty()) {
        TFbTransaction transaction(this);
        transaction.StartTransaction();
        TFbQuery query(*this);
        query.SetTransaction(&transaction);
        query.SetParamCheck(false);
        query.SQL() << QStringLiteral("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE");
        query.Open();
        if (!query.Eof())
            databaseDefault = query.Fields(0).AsString().trimmed();
        query.Close();
        transaction.Commit();
    }
    noneText_ = recodex::ResolveNoneText(setting, databaseDefault, systemAnsiCodePage());
    // Slot 0 is cleared so that CodecOf takes the new code page for NONE text.
    codecs_[kCharsetIdNone] = nullptr;
    noneResolved_ = true;
}

void TFbConnection::RaiseStatus(const ISC_STATUS* status)
{
    QStringList texts;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    const FbClientApi& api = Api();
    // The texts are ASCII apart from the names and values quoted in them,
    // which arrive in the connection's character set.
    QString text;
    // fb_interpret advances cursor through the vector and yields one message per call, until it
    // returns 0.
    while (api.fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        DecodeText(buffer, static_cast<qsizetype>(std::strlen(buffer)), text);
        // Each entry is a string of its own, while text is reused as the decoding buffer.
        texts << QString(text.constData(), text.size());
    }
    if (texts.isEmpty())
        texts << QStringLiteral("Unknown database error %1").arg(status[1]);
    const int sqlCode = static_cast<int>(api.isc_sqlcode(status));
    EFbError error(texts, sqlCode, static_cast<long>(status[1]), statusHasCode(status, isFatalCode),
                   statusHasCode(status, isWorkEndingCode));
    // OnError may set fail to false, and then Abort is thrown instead. Either way this function
    // never returns.
    bool fail = true;
    if (OnError)
        OnError(*this, error, fail);
    // A lost attachment is dropped without rolling back, since its handles are useless, and
    // AfterDisconnect runs.
    if (error.IsFatal() && Connected())
        DropAttachment(true, false);
    if (fail)
        throw error;
    throw Abort();
}

void TFbConnection::RaiseError(const QString& message)
{
    EFbError error(message);
    bool fail = true;
    if (OnError)
        OnError(*this, error, fail);
    if (fail)
        throw error;
    throw Abort();
}

void TFbConnection::Connect()
{
    if (Connected())
        return;
    QString path = Option(QStringLiteral("ClientLibrary")).trimmed();
    if (path.isEmpty())
        path = defaultClientLibraryName();
    // The library must be loaded before PrepareTextCodec and BuildDpb, which call Option and later
    // Api.
    library_ = &FbClientLibrary::load(path);
    PrepareTextCodec();
    const QByteArray name = AttachName().toUtf8();
    const QByteArray dpb = BuildDpb();
    ISC_STATUS_ARRAY status = {};
    {
        // Only the attach runs inside the guard, so any signal handler the client installs at
        // attach time is undone right after.
        const TClientSignalGuard keepHandlers;
        library_->api().isc_attach_database(status, static_cast<short>(name.size()), name.constData(), &db_,
                                            static_cast<short>(dpb.size()), dpb.constData());
    }
    // The ISC convention: status[0] == 1 with a nonzero status[1] means an error. RaiseStatus
    // throws, so NoteAttached runs only after success.
    if (status[0] == 1 && status[1] != 0) {
        db_ = 0;
        RaiseStatus(status);
    }
    NoteAttached(library_->api(), db_);
    if (declared_) {
        try {
            // Declared mode needs the NONE code page at once. If resolving it fails, the
            // attachment is dropped, so no half-prepared connection stays.
            ResolveNoneTextNow();
        } catch (...) {
            DropAttachment(false, true);
            throw;
        }
    }
    if (AfterConnect)
        AfterConnect(*this);
}

void TFbConnection::CheckConnected()
{
    if (!Connected())
        Connect();
}

void TFbConnection::Disconnect()
{
    if (Connected())
        DropAttachment(true, true);
}

void TFbConnection::ReleaseHandles(bool rollback)
{
    const FbClientApi& api = Api();
    // Cursors are forgotten first, then each transaction is rolled back when asked, ignoring the
    // result, and forgotten; last, every query drops its remaining handles.
    for (TFbQuery* query : queries_)
        query->ForgetCursorBeforeDetach();
    for (TFbTransaction* transaction : transactions_) {
        if (transaction->Active() && rollback) {
            ISC_STATUS_ARRAY status = {};
            api.isc_rollback_transaction(status, transaction->Handle());
        }
        transaction->Forget();
    }
    for (TFbQuery* query : queries_)
        query->ForgetHandles();
}

void TFbConnection::DropAttachment(bool runEvents, bool rollback)
{
    ReleaseHandles(rollback);
    // The registry entry goes before the detach, under the registry's lock, so CancelAllOperations
    // cannot reach a handle that is being detached.
    NoteDetaching(Api(), db_);
    ISC_STATUS_ARRAY status = {};
    Api().isc_detach_database(status, &db_);
    // Whatever the client answered (a lost server cannot), the attachment is
    // no longer ours.
    db_ = 0;
    // The next attach resolves the NONE reading again.
    noneResolved_ = false;
    if (runEvents && AfterDisconnect)
        AfterDisconnect(*this);
}

void TFbConnection::ExecuteDirect(const QString& sql)
{
    TFbQuery query(*this);
    query.SQL() << sql;
    query.ExecSQL();
    query.Close();
}

QStringList TFbConnection::GetTableNames(bool allTables, bool onlyTables)
{
    QStringList conditions;
    // Example: both flags set give WHERE RDB$VIEW_BLR IS NULL AND RDB$SYSTEM_FLAG = 0; no
    // condition gives no WHERE.
    if (onlyTables)
        conditions << QStringLiteral("RDB$VIEW_BLR IS NULL");
    if (!allTables)
        conditions << QStringLiteral("RDB$SYSTEM_FLAG = 0");
    const QString where = conditions.isEmpty() ? QString()
                                               : QStringLiteral("WHERE ") + conditions.join(QLatin1String(" AND "));
    // Only the name is read, as the bytes the catalog stores (UTF-8), so that
    // no name and no comment can stop the list on the connection's
    // character set ("Cannot transliterate character between character sets").
    TFbQuery query(*this);
    query.SetParamCheck(false);
    query.SQL() << QStringLiteral("SELECT CAST(RDB$RELATION_NAME AS VARCHAR(252) CHARACTER SET OCTETS) "
                                  "FROM RDB$RELATIONS %1 ORDER BY RDB$RELATION_NAME")
                       .arg(where);
    query.Open();
    QStringList names;
    QString name;
    // The field reference is taken once before the loop and read again at each row.
    for (TFbField& field = query.Fields(0); !query.Eof(); query.Next()) {
        const QByteArray bytes = field.AsBytes();
        if (IsWellFormedUtf8(bytes))
            name = QString::fromUtf8(bytes);
        else
            DecodeText(bytes.constData(), bytes.size(), name); // a name an old release stored unconverted
        // Catalog names are stored padded with blanks, which are removed here.
        while (name.endsWith(u' '))
            name.chop(1);
        names << IdentifierAsNeeded(name);
    }
    query.Close();
    return names;
}

QByteArray TFbConnection::DatabaseInfo(const char* items, int count)
{
    CheckConnected();
    // The reply is returned whole, 1024 bytes with zeros after the items; each caller parses its
    // own item.
    QByteArray buffer(1024, '\0');
    ISC_STATUS_ARRAY status = {};
    Api().isc_database_info(status, &db_, static_cast<short>(count), items, static_cast<short>(buffer.size()),
                            buffer.data());
    Check(status);
    return buffer;
}

QString TFbConnection::ServerVersion()
{
    const char items[] = {isc_info_firebird_version, isc_info_end};
    const QByteArray info = DatabaseInfo(items, 1);
    // item, 2-byte length, count of texts, then each text as length + bytes.
    if (info.size() > 5 && static_cast<unsigned char>(info[0]) == isc_info_firebird_version) {
        const int length = static_cast<unsigned char>(info[4]);
        // Only the first text is read, and its length is clipped to what the buffer holds.
        return QString::fromUtf8(info.constData() + 5, std::min<qsizetype>(length, info.size() - 5));
    }
    return QString();
}

QString TFbConnection::ClientVersion()
{
    if (!library_) {
        QString path = Option(QStringLiteral("ClientLibrary")).trimmed();
        library_ = &FbClientLibrary::load(path.isEmpty() ? defaultClientLibraryName() : path);
    }
    char buffer[256] = {};
    Api().isc_get_client_version(buffer);
    return QString::fromUtf8(buffer);
}

TOdsVersion TFbConnection::OdsVersion()
{
    const char items[] = {isc_info_ods_version, isc_info_ods_minor_version, isc_info_end};
    const QByteArray info = DatabaseInfo(items, 2);
    TOdsVersion version;
    const FbClientApi& api = Api();
    // Each item is one code byte, a 2-byte little-endian length and the value. Example: a 4-byte
    // value advances p by 7. The walk stops at isc_info_end or when fewer than 3 bytes remain.
    for (qsizetype p = 0; p + 3 <= info.size();) {
        const int item = static_cast<unsigned char>(info[p]);
        if (item == isc_info_end)
            break;
        const int length = static_cast<int>(api.isc_vax_integer(info.constData() + p + 1, 2));
        const int value = static_cast<int>(api.isc_vax_integer(info.constData() + p + 3, static_cast<short>(length)));
        if (item == isc_info_ods_version)
            version.Major = value;
        else if (item == isc_info_ods_minor_version)
            version.Minor = value;
        p += 3 + length;
    }
    return version;
}

int TFbConnection::DatabaseDialect()
{
    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    const QByteArray info = DatabaseInfo(items, 1);
    // A missing or unexpected reply falls back to dialect 3.
    if (info.size() < 4 || static_cast<unsigned char>(info[0]) != isc_info_db_sql_dialect)
        return 3;
    const int length = static_cast<int>(Api().isc_vax_integer(info.constData() + 1, 2));
    return static_cast<int>(Api().isc_vax_integer(info.constData() + 3, static_cast<short>(length)));
}

bool TFbConnection::ForcedWrites()
{
    const char items[] = {isc_info_forced_writes, isc_info_end};
    const QByteArray info = DatabaseInfo(items, 1);
    // Unlike the dialect there is no fallback: an unreadable reply raises an error.
    if (info.size() < 4 || static_cast<unsigned char>(info[0]) != isc_info_forced_writes)
        throw Error(QStringLiteral("%1 does not say whether its writes are forced").arg(Database()));
    const int length = static_cast<int>(Api().isc_vax_integer(info.constData() + 1, 2));
    return Api().isc_vax_integer(info.constData() + 3, static_cast<short>(length)) != 0;
}

void TFbConnection::CreateDatabase(const QString& parameters)
{
    Disconnect();
    QString path = Option(QStringLiteral("ClientLibrary")).trimmed();
    library_ = &FbClientLibrary::load(path.isEmpty() ? defaultClientLibraryName() : path);
    // The codec is prepared before the statement is encoded, so EncodeText uses this connection's
    // text mode.
    PrepareTextCodec();
    QString name = AttachName();
    name.replace(u'\'', QLatin1String("''"));
    // One clause per line, joined with spaces. Example: "PAGE_SIZE 8192\nDEFAULT CHARACTER SET
    // UTF8" gives CREATE DATABASE 'x.fdb' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8, with quotes
    // in the name doubled.
    QStringList clauses = parameters.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    const QString statement = QStringLiteral("CREATE DATABASE '%1' %2").arg(name, clauses.join(u' '));
    const QByteArray text = EncodeText(statement);
    isc_tr_handle transaction = 0;
    ISC_STATUS_ARRAY status = {};
    {
        const TClientSignalGuard keepHandlers;
        // With db_ still 0, executing CREATE DATABASE attaches to the new file through db_.
        Api().isc_dsql_execute_immediate(status, &db_, &transaction, 0, text.constData(),
                                         static_cast<unsigned short>(Dialect()), nullptr);
    }
    if (status[0] == 1 && status[1] != 0) {
        db_ = 0;
        RaiseStatus(status);
    }
    // Attach again the ordinary way, so the character set and the events are
    // those of every other connect.
    ISC_STATUS_ARRAY detachStatus = {};
    Api().isc_detach_database(detachStatus, &db_);
    db_ = 0;
    Connect();
}

void TFbConnection::DropDatabase()
{
    if (!Connected())
        RaiseError(QStringLiteral("Operation is not allowed when the connection is closed"));
    // The same order as DropAttachment: handles released with rollback, then the registry entry
    // removed, before the file is dropped.
    ReleaseHandles(true);
    NoteDetaching(Api(), db_);
    ISC_STATUS_ARRAY status = {};
    Api().isc_drop_database(status, &db_);
    Check(status);
    db_ = 0;
    if (AfterDisconnect)
        AfterDisconnect(*this);
}

TFbDialectScope::TFbDialectScope(TFbConnection& connection, int dialect)
    : connection_(connection), saved_(connection.Option(QStringLiteral("SQLDialect")))
{
    // The previous value is restored on destruction; an option that was never set comes back
    // empty, and Dialect then gives 3.
    connection_.SetOption(QStringLiteral("SQLDialect"), QString::number(dialect));
}

TFbDialectScope::~TFbDialectScope() { connection_.SetOption(QStringLiteral("SQLDialect"), saved_); }

void TFbConnection::RegisterTransaction(TFbTransaction* transaction) { transactions_.push_back(transaction); }

void TFbConnection::UnregisterTransaction(TFbTransaction* transaction)
{
    // Every occurrence is removed; a pointer that is not listed leaves the list unchanged.
    transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), transaction), transactions_.end());
}

void TFbConnection::RegisterQuery(TFbQuery* query) { queries_.push_back(query); }

void TFbConnection::UnregisterQuery(TFbQuery* query)
{
    // Every occurrence is removed; a pointer that is not listed leaves the list unchanged.
    queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

} // namespace recodex
