/*
 * Reads and writes the contents of text ARRAY columns through the client's raw DSQL and slice
 * calls. TRawStatement allocates, prepares and describes a statement with room for two values on
 * each side, and drops it when destroyed. TKeyedArrayStatement points the DB_KEY and array-id
 * values of such a statement at its own members, so TFbArrayRows fetches straight into them and
 * TFbArrayUpdate fills them before each execute. TFbTextArrayColumn looks up a column's bounds
 * once, then moves whole arrays as fixed-stride buffers of NUL-terminated elements. Each call
 * works in the transaction handed in, and each failing status goes through the connection's Check.
 */
#include "db/FbTextArrays.h"

#include "db/FbClientLibrary.h"

#include <cstring>

namespace recodex {

namespace {

// A prepared statement with its descriptors of up to two values, freed with it.
struct TRawStatement {
    TRawStatement(TFbConnection& connection, TFbTransaction& transaction, const QString& sql)
        : db(connection), api(connection.Api()), tr(transaction.Handle())
    {
        std::memset(in, 0, sizeof in);
        std::memset(out, 0, sizeof out);
        // Both descriptors use version 1 and get two XSQLVAR slots, matching their
        // XSQLDA_LENGTH(2) buffers. A statement with more values still reports its true count in
        // sqld, which TKeyedArrayStatement checks.
        inDa()->version = outDa()->version = SQLDA_VERSION1;
        inDa()->sqln = outDa()->sqln = 2;
        ISC_STATUS_ARRAY status = {};
        api.isc_dsql_allocate_statement(status, db.Handle(), &stmt);
        db.Check(status);
        const QByteArray text = db.EncodeText(sql);
        // Prepare fills outDa with the selected columns, and describe_bind then fills inDa with
        // the "?" parameters, both in the connection's dialect.
        api.isc_dsql_prepare(status, tr, &stmt, 0, text.constData(), static_cast<unsigned short>(db.Dialect()),
                             outDa());
        db.Check(status);
        api.isc_dsql_describe_bind(status, &stmt, 1, inDa());
        db.Check(status);
    }
    ~TRawStatement()
    {
        // The status is ignored here, so a failed free never raises from the destructor, including
        // when it runs because a TKeyedArrayStatement constructor raised.
        ISC_STATUS_ARRAY status = {};
        if (stmt != 0)
            api.isc_dsql_free_statement(status, &stmt, DSQL_drop);
    }
    TRawStatement(const TRawStatement&) = delete;
    TRawStatement& operator=(const TRawStatement&) = delete;

    XSQLDA* inDa() { return reinterpret_cast<XSQLDA*>(in); }
    XSQLDA* outDa() { return reinterpret_cast<XSQLDA*>(out); }

    TFbConnection& db;
    const FbClientApi& api;
    isc_tr_handle* tr;
    isc_stmt_handle stmt = 0;
    alignas(XSQLDA) char in[XSQLDA_LENGTH(2)];
    alignas(XSQLDA) char out[XSQLDA_LENGTH(2)];
};

// Points a described value at `data` (and its null flag at `null`) with the
// type it has to keep: the array id, or the bytes of a DB_KEY.
void Bind(XSQLVAR& var, void* data, short* null, bool array)
{
    // The "| 1" makes the value nullable, so the client reads and writes its indicator through
    // sqlind. SQL_TEXT carries a DB_KEY as sqllen raw bytes.
    var.sqltype = static_cast<short>((array ? SQL_ARRAY : SQL_TEXT) | 1);
    var.sqldata = static_cast<ISC_SCHAR*>(data);
    var.sqlind = null;
}

} // namespace

TFbTextArrayColumn::TFbTextArrayColumn(TFbConnection& db, TFbTransaction& transaction, const QString& table,
                                       const QString& column, int elementBytes)
    : db_(db), transaction_(transaction), elementBytes_(elementBytes)
{
    std::memset(&desc_, 0, sizeof desc_);
    ISC_STATUS_ARRAY status = {};
    const QByteArray tableName = db.EncodeText(table);
    const QByteArray columnName = db.EncodeText(column);
    db.Api().isc_array_lookup_bounds(status, db.Handle(), transaction.Handle(), tableName.constData(),
                                     columnName.constData(), &desc_);
    db.Check(status);
    // C strings of the caller's width: the engine writes each element in the
    // attachment's character set, which may take more bytes than the column's.
    desc_.array_desc_dtype = blr_cstring;
    // One extra byte holds the C string's terminating NUL; with elementBytes 10, each element
    // takes 11 bytes.
    desc_.array_desc_length = static_cast<short>(elementBytes_ + 1);
    elements_ = 1;
    // The element count is the product of the dimensions' extents: bounds [1:5] and [0:2] give 5 ×
    // 3 = 15.
    for (int d = 0; d < desc_.array_desc_dimensions; ++d)
        elements_ *= desc_.array_desc_bounds[d].array_bound_upper - desc_.array_desc_bounds[d].array_bound_lower + 1;
}

std::vector<QByteArray> TFbTextArrayColumn::Get(ISC_QUAD id)
{
    const int stride = elementBytes_ + 1;
    // The buffer starts zeroed, and each element sits at its own stride offset in it.
    std::vector<char> buffer(static_cast<std::size_t>(elements_) * stride, 0);
    ISC_LONG length = static_cast<ISC_LONG>(buffer.size());
    ISC_STATUS_ARRAY status = {};
    db_.Api().isc_array_get_slice(status, db_.Handle(), transaction_.Handle(), &id, &desc_, buffer.data(), &length);
    db_.Check(status);
    std::vector<QByteArray> elements;
    elements.reserve(static_cast<std::size_t>(elements_));
    for (int i = 0; i < elements_; ++i) {
        const char* element = buffer.data() + static_cast<std::size_t>(i) * stride;
        // strnlen is capped at the stride, so an element cuts off at its first NUL and never reads
        // into the next slot; trailing blanks stay.
        elements.emplace_back(element, static_cast<qsizetype>(::strnlen(element, static_cast<std::size_t>(stride))));
    }
    return elements;
}

ISC_QUAD TFbTextArrayColumn::Put(const std::vector<QByteArray>& elements)
{
    const int stride = elementBytes_ + 1;
    std::vector<char> buffer(static_cast<std::size_t>(elements_) * stride, 0);
    // Elements past ElementCount are dropped, and each is cut to elementBytes, so at least one
    // zero byte always follows it. Slots with no element stay zero, which reads back as empty.
    for (std::size_t i = 0; i < elements.size() && i < static_cast<std::size_t>(elements_); ++i)
        std::memcpy(buffer.data() + i * stride, elements[i].constData(),
                    std::min<std::size_t>(static_cast<std::size_t>(elements[i].size()),
                                          static_cast<std::size_t>(elementBytes_)));
    // The id starts at zero, and put_slice writes the new array's id into it.
    ISC_QUAD id = {0, 0};
    ISC_LONG length = static_cast<ISC_LONG>(buffer.size());
    ISC_STATUS_ARRAY status = {};
    db_.Api().isc_array_put_slice(status, db_.Handle(), transaction_.Handle(), &id, &desc_, buffer.data(), &length);
    db_.Check(status);
    return id;
}

// A statement over rows by their DB_KEY and one array: selecting both, or
// updating the array of the row with that key.
struct TKeyedArrayStatement {
    enum class TUse { Select, Update };

    TKeyedArrayStatement(TFbConnection& db, TFbTransaction& transaction, const QString& sql, TUse use)
        : statement(db, transaction, sql)
    {
        XSQLDA* values = use == TUse::Select ? statement.outDa() : statement.inDa();
        // Exactly two values are required, because the binding below assumes slots 0 and 1.
        if (values->sqld != 2)
            db.RaiseError(use == TUse::Select
                              ? QStringLiteral("The array rows' statement must select a DB_KEY and an array")
                              : QStringLiteral("The array update must take an array and a DB_KEY"));
        // Select: the key, then the array; update: the array, then the key.
        XSQLVAR& keyVar = values->sqlvar[use == TUse::Select ? 0 : 1];
        XSQLVAR& idVar = values->sqlvar[use == TUse::Select ? 1 : 0];
        // The key buffer takes the described DB_KEY length, and Bind points the value at it for
        // fetches or execution.
        key.resize(keyVar.sqllen);
        Bind(keyVar, key.data(), &keyNull, false);
        Bind(idVar, &id, &idNull, true);
    }

    void Execute(XSQLDA* input)
    {
        ISC_STATUS_ARRAY status = {};
        statement.api.isc_dsql_execute(status, statement.tr, &statement.stmt,
                                       static_cast<unsigned short>(statement.db.Dialect()), input);
        statement.db.Check(status);
    }

    TRawStatement statement;
    QByteArray key;
    short keyNull = 0;
    ISC_QUAD id = {0, 0};
    short idNull = 0;
};

struct TFbArrayRows::Impl : TKeyedArrayStatement {
    Impl(TFbConnection& db, TFbTransaction& transaction, const QString& sql)
        : TKeyedArrayStatement(db, transaction, sql, TUse::Select)
    {
        // The select takes no parameters, so a null input descriptor opens the cursor.
        Execute(nullptr);
    }
};

TFbArrayRows::TFbArrayRows(TFbConnection& db, TFbTransaction& transaction, const QString& sql)
    : impl_(std::make_unique<Impl>(db, transaction, sql))
{
}

TFbArrayRows::~TFbArrayRows() = default;

bool TFbArrayRows::Next()
{
    for (;;) {
        ISC_STATUS_ARRAY status = {};
        const ISC_STATUS result = impl_->statement.api.isc_dsql_fetch(status, &impl_->statement.stmt,
                                                                      static_cast<unsigned short>(
                                                                          impl_->statement.db.Dialect()),
                                                                      impl_->statement.outDa());
        // Status 100 marks the end of the cursor. It is tested before Check so that it ends the
        // loop rather than raising.
        if (result == 100)
            return false;
        impl_->statement.db.Check(status);
        // A row whose array indicator is null is skipped rather than returned.
        if (impl_->idNull < 0)
            continue;
        // Copying out keeps DbKey and ArrayId stable while the next fetch overwrites the bound
        // members.
        dbKey_ = impl_->key;
        id_ = impl_->id;
        return true;
    }
}

struct TFbArrayUpdate::Impl : TKeyedArrayStatement {
    Impl(TFbConnection& db, TFbTransaction& transaction, const QString& sql)
        : TKeyedArrayStatement(db, transaction, sql, TUse::Update)
    {
    }
};

TFbArrayUpdate::TFbArrayUpdate(TFbConnection& db, TFbTransaction& transaction, const QString& sql)
    : impl_(std::make_unique<Impl>(db, transaction, sql))
{
}

TFbArrayUpdate::~TFbArrayUpdate() = default;

void TFbArrayUpdate::Execute(ISC_QUAD id, const QByteArray& dbKey)
{
    impl_->id = id;
    // The bound key buffer is cleared and then filled: a shorter dbKey leaves zero bytes after it,
    // and a longer one is cut to the described length.
    impl_->key.fill('\0');
    std::memcpy(impl_->key.data(), dbKey.constData(),
                static_cast<std::size_t>(std::min(dbKey.size(), impl_->key.size())));
    impl_->Execute(impl_->statement.inDa());
}

} // namespace recodex
