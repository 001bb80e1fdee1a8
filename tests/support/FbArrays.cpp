/*
 * Moves whole ARRAY column values through the Firebird client's slice calls. Each call runs inside
 * the connection's default transaction and ends with a commit. A write first stores a slice, which
 * yields an array id, and then runs an UPDATE that binds that id to the row. A read SELECTs the
 * column, fetches the row's array id and reads the slice stored under it. ArrayStatement holds the
 * one prepared statement each call needs, and the bounds come from the column's metadata, so each
 * call moves the column's full extent.
 */
#include "support/FbArrays.h"

#include "db/FbClientLibrary.h"
#include "db/FbError.h"

#include <QByteArray>

#include <cstring>
#include <vector>

namespace recodex::testing {

namespace {

// One statement with at most one parameter and one column, both an array id.
class ArrayStatement {
public:
    // Prepares sql in dialect 3 within transaction tr, describing its columns into out_ and its
    // parameters into in_. Each descriptor has room for one variable. A descriptor with exactly
    // one variable is pointed at id_ and null_, so a SELECT binds its column and an UPDATE binds
    // its parameter to the same id.
    ArrayStatement(TFbConnection& db, isc_tr_handle* tr, const QString& sql) : db_(db), api_(db.Api()), tr_(tr)
    {
        std::memset(&in_, 0, sizeof in_);
        std::memset(&out_, 0, sizeof out_);
        in_.version = out_.version = SQLDA_VERSION1;
        in_.sqln = out_.sqln = 1;
        ISC_STATUS_ARRAY status = {};
        api_.isc_dsql_allocate_statement(status, db_.Handle(), &stmt_);
        db_.Check(status);
        const QByteArray text = sql.toUtf8();
        api_.isc_dsql_prepare(status, tr_, &stmt_, 0, text.constData(), 3, &out_);
        db_.Check(status);
        api_.isc_dsql_describe_bind(status, &stmt_, 1, &in_);
        db_.Check(status);
        for (XSQLDA* da : {&in_, &out_})
            if (da->sqld == 1) {
                // A nullable array type: the client moves the array id through sqldata and the
                // NULL flag through sqlind.
                da->sqlvar[0].sqltype = SQL_ARRAY | 1;
                da->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&id_);
                da->sqlvar[0].sqlind = &null_;
            }
    }
    ~ArrayStatement()
    {
        ISC_STATUS_ARRAY status = {};
        api_.isc_dsql_free_statement(status, &stmt_, DSQL_drop);
    }
    ArrayStatement(const ArrayStatement&) = delete;
    ArrayStatement& operator=(const ArrayStatement&) = delete;

    ISC_QUAD& id() { return id_; }
    // After fetch, a negative indicator means the column is NULL.
    bool isNull() const { return null_ < 0; }

    void execute()
    {
        ISC_STATUS_ARRAY status = {};
        // A SELECT has no parameter, so it executes with no input descriptor.
        api_.isc_dsql_execute(status, tr_, &stmt_, 3, in_.sqld == 1 ? &in_ : nullptr);
        db_.Check(status);
    }
    bool fetch()
    {
        ISC_STATUS_ARRAY status = {};
        const ISC_STATUS end = api_.isc_dsql_fetch(status, &stmt_, 3, &out_);
        // 100 is the client's end-of-cursor code, meaning no row matched, which callers treat like
        // NULL; any other failure goes to Check.
        if (end == 100)
            return false;
        db_.Check(status);
        return true;
    }

private:
    TFbConnection& db_;
    const FbClientApi& api_;
    isc_tr_handle* tr_;
    isc_stmt_handle stmt_ = 0;
    XSQLDA in_, out_;
    ISC_QUAD id_ = {0, 0};
    short null_ = 0;
};

ISC_ARRAY_DESC LookupBounds(TFbConnection& db, isc_tr_handle* tr, const ArrayCell& cell)
{
    ISC_ARRAY_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    ISC_STATUS_ARRAY status = {};
    db.Api().isc_array_lookup_bounds(status, db.Handle(), tr, cell.table.toLatin1().constData(),
                                     cell.column.toLatin1().constData(), &desc);
    db.Check(status);
    return desc;
}

// Product of the extents of every dimension: bounds [1:3] and [0:1] give 3*2 = 6 elements.
std::size_t ElementCount(const ISC_ARRAY_DESC& desc)
{
    std::size_t count = 1;
    for (int d = 0; d < desc.array_desc_dimensions; ++d)
        count *= static_cast<std::size_t>(desc.array_desc_bounds[d].array_bound_upper -
                                          desc.array_desc_bounds[d].array_bound_lower + 1);
    return count;
}

QString RowCondition(const ArrayCell& cell)
{
    // The key goes in as an integer literal, so table T, key column ID and key 7 give " FROM T
    // WHERE ID = 7".
    return QStringLiteral(" FROM %1 WHERE %2 = %3").arg(cell.table, cell.keyColumn).arg(cell.key);
}

// The bounds of a text column, its elements read and written as C strings.
ISC_ARRAY_DESC TextBounds(TFbConnection& db, isc_tr_handle* tr, const ArrayCell& cell, int elementBytes)
{
    // Whatever the column's declared type, each element travels as a zero-terminated string of
    // elementBytes plus one bytes, so elementBytes 10 gives 11 bytes per element.
    ISC_ARRAY_DESC desc = LookupBounds(db, tr, cell);
    desc.array_desc_dtype = blr_cstring;
    desc.array_desc_length = static_cast<short>(elementBytes + 1);
    return desc;
}

} // namespace

void PutTextArray(TFbConnection& db, const ArrayCell& cell, const QStringList& elements, int elementBytes)
{
    db.CheckConnected();
    db.StartTransaction();
    isc_tr_handle* tr = db.DefaultTransaction().Handle();
    ISC_ARRAY_DESC desc = TextBounds(db, tr, cell, elementBytes);
    const std::size_t stride = static_cast<std::size_t>(elementBytes) + 1;
    // The buffer is zeroed and sized for every element, so elements not given go out empty; bounds
    // [1:3] with elementBytes 10 make 33 bytes.
    std::vector<char> data(ElementCount(desc) * stride, 0);
    for (qsizetype i = 0; i < elements.size() && static_cast<std::size_t>(i) < ElementCount(desc); ++i) {
        // Each element is cut to elementBytes encoded bytes, so its slot keeps the terminating
        // zero; elements beyond the array's size are dropped.
        const QByteArray bytes = db.EncodeText(elements[i]).left(elementBytes);
        std::memcpy(data.data() + static_cast<std::size_t>(i) * stride, bytes.constData(),
                    static_cast<std::size_t>(bytes.size()));
    }
    ArrayStatement update(db, tr,
                          QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = %4")
                              .arg(cell.table, cell.column, cell.keyColumn)
                              .arg(cell.key));
    ISC_LONG length = static_cast<ISC_LONG>(data.size());
    ISC_STATUS_ARRAY status = {};
    // put_slice writes the id of the stored array into update.id(), and execute then binds that
    // id, so this call must come first.
    db.Api().isc_array_put_slice(status, db.Handle(), tr, &update.id(), &desc, data.data(), &length);
    db.Check(status);
    update.execute();
    db.Commit();
}

QStringList GetTextArray(TFbConnection& db, const ArrayCell& cell, int elementBytes)
{
    db.CheckConnected();
    db.StartTransaction();
    isc_tr_handle* tr = db.DefaultTransaction().Handle();
    QStringList values;
    {
        // The braces drop the statement before Commit.
        ArrayStatement select(db, tr, QStringLiteral("SELECT %1").arg(cell.column) + RowCondition(cell));
        select.execute();
        // No matching row or a NULL column leaves values empty.
        if (select.fetch() && !select.isNull()) {
            ISC_ARRAY_DESC desc = TextBounds(db, tr, cell, elementBytes);
            const std::size_t stride = static_cast<std::size_t>(elementBytes) + 1;
            std::vector<char> data(ElementCount(desc) * stride, 0);
            ISC_LONG length = static_cast<ISC_LONG>(data.size());
            ISC_STATUS_ARRAY status = {};
            db.Api().isc_array_get_slice(status, db.Handle(), tr, &select.id(), &desc, data.data(), &length);
            db.Check(status);
            for (std::size_t i = 0; i < ElementCount(desc); ++i) {
                const char* element = data.data() + i * stride;
                QString text;
                // strnlen stops at the terminator, or at the slot's end if there is none.
                db.DecodeText(element, static_cast<qsizetype>(::strnlen(element, stride)), text);
                values << text;
            }
        }
    }
    db.Commit();
    return values;
}

void PutIntegerArray(TFbConnection& db, const ArrayCell& cell, const std::vector<int>& values)
{
    db.CheckConnected();
    db.StartTransaction();
    isc_tr_handle* tr = db.DefaultTransaction().Handle();
    ISC_ARRAY_DESC desc = LookupBounds(db, tr, cell);
    // Three values into bounds [1:5] are stored followed by two zeros; values past the bounds are
    // ignored.
    std::vector<ISC_LONG> data(ElementCount(desc), 0);
    for (std::size_t i = 0; i < data.size() && i < values.size(); ++i)
        data[i] = values[i];
    ArrayStatement update(db, tr,
                          QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = %4")
                              .arg(cell.table, cell.column, cell.keyColumn)
                              .arg(cell.key));
    ISC_LONG length = static_cast<ISC_LONG>(data.size() * sizeof(ISC_LONG));
    ISC_STATUS_ARRAY status = {};
    db.Api().isc_array_put_slice(status, db.Handle(), tr, &update.id(), &desc, data.data(), &length);
    db.Check(status);
    update.execute();
    db.Commit();
}

std::vector<int> GetIntegerArray(TFbConnection& db, const ArrayCell& cell)
{
    db.CheckConnected();
    db.StartTransaction();
    isc_tr_handle* tr = db.DefaultTransaction().Handle();
    std::vector<int> values;
    {
        ArrayStatement select(db, tr, QStringLiteral("SELECT %1").arg(cell.column) + RowCondition(cell));
        select.execute();
        if (select.fetch() && !select.isNull()) {
            ISC_ARRAY_DESC desc = LookupBounds(db, tr, cell);
            std::vector<ISC_LONG> data(ElementCount(desc), 0);
            ISC_LONG length = static_cast<ISC_LONG>(data.size() * sizeof(ISC_LONG));
            ISC_STATUS_ARRAY status = {};
            db.Api().isc_array_get_slice(status, db.Handle(), tr, &select.id(), &desc, data.data(), &length);
            db.Check(status);
            // length comes back as the number of bytes get_slice filled; dividing it by the 4-byte
            // ISC_LONG gives the count of elements kept.
            values.assign(data.begin(), data.begin() + length / static_cast<ISC_LONG>(sizeof(ISC_LONG)));
        }
    }
    db.Commit();
    return values;
}

} // namespace recodex::testing
