/*
 * Translates between the client library's binary messages and the layer's fields and parameters.
 * Describe turns output metadata into field definitions once per prepared statement. ReadRow then
 * decodes each fetched row from the output buffer into those fields, reading blobs through the
 * attachment. BuildInput starts from the statement's described input, retypes every non-null
 * parameter after its QVariant type, and fills a buffer at the offsets the resulting metadata
 * gives. ClearRow empties the values but keeps the definitions, so the same fields stay valid
 * between rows.
 */
#include "platform/firebird/FbMessage.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/Clock.h"
#include "platform/Win1252.h"
#include "platform/firebird/FbConvert.h"
#include "platform/firebird/FbStatus.h"

using namespace Firebird;
using namespace FbStatus;

namespace {

// These are the character set ids given to text parameters: QString values are sent as the bytes
// Win1252::Encode produces, and QByteArray values are sent as raw octets.
constexpr unsigned kCharsetWin1252 = 53;
constexpr unsigned kCharsetOctets = 1;
// A parameter whose bytes exceed this throws before anything is sent.
constexpr qsizetype kMaxVarying = 32765;  // the longest VARCHAR value in bytes
// This is day 0 of the server's date encoding: DecodeDate(1) is 1858-11-18, EncodeDate reverses
// it, and earlier dates come out negative.
const QDate kIscBaseDate(1858, 11, 17);

// Scale 0 keeps an exact qint64. Any other scale turns the integer into a double through
// FbConvert, so decimal columns come back as doubles.
QVariant ReadScaled(qint64 v, int scale) {
  if (scale == 0) return QVariant(v);
  return QVariant(FbConvert::ScaledToDouble(v, scale));
}

QDate DecodeDate(ISC_DATE d) { return kIscBaseDate.addDays(d); }
// The server's time counts 1/10000 s since midnight. Dividing by 10 keeps whole milliseconds and
// drops the last digit, which ReadRow stores separately: 45296789 gives 01:15:29.678 with digit 9.
QTime DecodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }
ISC_DATE EncodeDate(const QDate& d) { return ISC_DATE(kIscBaseDate.daysTo(d)); }
// Rebuilds the 1/10000 s count from milliseconds plus the extra digit, clamped to 0-9. For
// example, 01:15:29.678 with 9 gives 45296789, and a digit of 12 is taken as 9.
ISC_TIME EncodeTime(const QTime& t, int subMs) {
  return ISC_TIME(t.msecsSinceStartOfDay()) * 10 + ISC_TIME(std::clamp(subMs, 0, 9));
}

// Only the low byte of the id is compared. A text column's byte length is divided by the result to
// give its size in characters, so 40 bytes of a 4-byte character set give Size 10.
int BytesPerChar(unsigned charset) {
  switch (charset & 0xFF) {
    case 3:
      return 3;  // UNICODE_FSS
    case 4:
      return 4;  // UTF8
    default:
      return 1;
  }
}

}  // namespace

// Produces one field per output column, in column order; ReadRow relies on this when it pairs
// field i with message column i.
std::vector<FbField> FbMessage::Describe(IMessageMetadata* out) {
  std::vector<FbField> fields;
  Guard([&] {
    Status st;
    const unsigned count = out->getCount(&st);
    for (unsigned i = 0; i < count; ++i) {
      FieldDef d;
      d.Name = Win1252::Decode(out->getAlias(&st, i));
      d.Relation = Win1252::Decode(out->getRelation(&st, i));
      const QString col = Win1252::Decode(out->getField(&st, i));
      // Origin is set only for a column with a relation, for example CUSTOMER.NAME; a column with
      // no relation, such as a computed one, leaves it empty.
      d.Origin = d.Relation.isEmpty() ? QString() : d.Relation + QLatin1Char('.') + col;
      d.Required = !out->isNullable(&st, i);
      d.Scale = out->getScale(&st, i);
      const unsigned len = out->getLength(&st, i);
      switch (out->getType(&st, i)) {
        case SQL_TEXT:
        case SQL_VARYING:
          d.Type = FieldType::String;
          d.Size = int(len) / BytesPerChar(out->getCharSet(&st, i));
          break;
        case SQL_SHORT:
          // Any integer column with a non-zero scale becomes BCD whatever its storage size; only
          // scale 0 keeps the plain integer types.
          d.Type = d.Scale ? FieldType::BCD : FieldType::SmallInt;
          break;
        case SQL_LONG:
          d.Type = d.Scale ? FieldType::BCD : FieldType::Integer;
          break;
        case SQL_INT64:
          d.Type = d.Scale ? FieldType::BCD : FieldType::LargeInt;
          break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
          d.Type = FieldType::Float;
          break;
        case SQL_TIMESTAMP:
          d.Type = FieldType::DateTime;
          break;
        case SQL_TYPE_DATE:
          d.Type = FieldType::Date;
          break;
        case SQL_TYPE_TIME:
          d.Type = FieldType::Time;
          break;
        case SQL_BLOB:
          // Blob sub-type 1 is read as text (Memo); every other sub-type stays bytes.
          d.Type = out->getSubType(&st, i) == 1 ? FieldType::Memo : FieldType::Blob;
          break;
        case SQL_BOOLEAN:
          d.Type = FieldType::Boolean;
          break;
        default:
          d.Type = FieldType::Unknown;
          break;
      }
      FbField f;
      f.def_ = d;
      // The field's own Required starts as the schema's NOT NULL but can be changed through
      // SetRequired, while the definition keeps the schema value.
      f.required_ = d.Required;
      fields.push_back(f);
    }
  });
  return fields;
}

// Redeclares every non-null parameter after its own QVariant type, so the client library converts
// it to the column's type. Null and missing parameters keep the type the server described and only
// get their null flag set.
IMessageMetadata* FbMessage::BuildInput(IStatement* stmt, const std::vector<const FbParam*>& params,
                                        std::vector<unsigned char>& buffer) {
  IMessageMetadata* meta = nullptr;
  // With no parameters there is no input message, and the caller passes null metadata and data.
  if (params.empty()) return meta;
  Guard([&] {
    Status st;
    IMessageMetadata* in = stmt->getInputMetadata(&st);
    IMetadataBuilder* b = nullptr;
    try {
      b = in->getBuilder(&st);
      const unsigned count = in->getCount(&st);
      std::vector<QByteArray> texts(count);
      std::vector<const QVariant*> values(count, nullptr);
      std::vector<int> subMs(count, 0);
      std::vector<std::optional<qint64>> scaled(count);
      // Parameters beyond the statement's count are ignored. A marker without a parameter keeps a
      // null pointer and is sent as NULL.
      for (unsigned i = 0; i < count && i < params.size(); ++i) {
        const FbParam& p = *params[i];
        values[i] = &p.Value;
        subMs[i] = p.SubMillisecond;
        const QVariant& v = *values[i];
        if (v.isNull()) continue;
        switch (v.typeId()) {
          case QMetaType::Int:
          case QMetaType::UInt:
          case QMetaType::LongLong:
          case QMetaType::ULongLong:
            b->setType(&st, i, SQL_INT64);
            b->setLength(&st, i, sizeof(ISC_INT64));
            b->setScale(&st, i, 0);
            break;
          case QMetaType::Double:
          case QMetaType::Float: {
            // A scaled integer column takes the value in its own type, so the server
            // compares the decimal that was read rather than a double near it.
            const unsigned described = in->getType(&st, i) & ~1u;
            const int scale = in->getScale(&st, i);
            // For example, 12.34 for a column of scale -2 becomes 1234, sent as INT64 with scale
            // -2. DoubleToScaled returns nothing when the value does not fit, and that throws.
            if (scale < 0 &&
                (described == SQL_SHORT || described == SQL_LONG || described == SQL_INT64)) {
              const auto x = FbConvert::DoubleToScaled(v.toDouble(), scale);
              if (!x)
                throw EFirebirdError(QStringLiteral("Value %1 out of range for parameter '%2'")
                                         .arg(v.toString(), p.Name));
              scaled[i] = *x;
              b->setType(&st, i, SQL_INT64);
              b->setLength(&st, i, sizeof(ISC_INT64));
              b->setScale(&st, i, scale);
              break;
            }
            // Any other column, or a scale of 0, gets a plain double.
            b->setType(&st, i, SQL_DOUBLE);
            b->setLength(&st, i, sizeof(double));
            b->setScale(&st, i, 0);
            break;
          }
          case QMetaType::Bool:
            b->setType(&st, i, SQL_BOOLEAN);
            b->setLength(&st, i, sizeof(FB_BOOLEAN));
            break;
          case QMetaType::QByteArray:
            // Raw bytes: no character set conversion.
            texts[i] = v.toByteArray();
            if (texts[i].size() > kMaxVarying)
              throw EFirebirdError(
                  QStringLiteral("Value too long for a parameter (%1 bytes)").arg(texts[i].size()));
            b->setType(&st, i, SQL_VARYING);
            // The declared length is at least 1 even for an empty value; the real length, 0, goes
            // in the value's length prefix.
            b->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
            b->setCharSet(&st, i, kCharsetOctets);
            break;
          case QMetaType::QDateTime:
            b->setType(&st, i, SQL_TIMESTAMP);
            b->setLength(&st, i, sizeof(ISC_TIMESTAMP));
            break;
          case QMetaType::QDate:
            b->setType(&st, i, SQL_TYPE_DATE);
            b->setLength(&st, i, sizeof(ISC_DATE));
            break;
          case QMetaType::QTime:
            b->setType(&st, i, SQL_TYPE_TIME);
            b->setLength(&st, i, sizeof(ISC_TIME));
            break;
          default:
            // Anything else, strings included, is sent as VARYING text made by Win1252::Encode
            // from its QString form.
            texts[i] = Win1252::Encode(v.toString());
            if (texts[i].size() > kMaxVarying)
              throw EFirebirdError(
                  QStringLiteral("Value too long for a parameter (%1 bytes)").arg(texts[i].size()));
            b->setType(&st, i, SQL_VARYING);
            b->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
            b->setCharSet(&st, i, kCharsetWin1252);
            break;
        }
      }
      // The built metadata fixes every offset. The builder and the described input are released
      // before the buffer is filled, and the catch below releases whichever of the three is still
      // held.
      meta = b->getMetadata(&st);
      b->release();
      b = nullptr;
      in->release();
      in = nullptr;
      // The buffer is zeroed to the message's length, and every value and its null indicator are
      // written at the offsets the built metadata reports.
      buffer.assign(meta->getMessageLength(&st), 0);
      for (unsigned i = 0; i < count; ++i) {
        unsigned char* data = buffer.data() + meta->getOffset(&st, i);
        auto* null = reinterpret_cast<short*>(buffer.data() + meta->getNullOffset(&st, i));
        const QVariant* v = values[i];
        // A null indicator of -1 means SQL NULL, so a null or missing parameter is never
        // converted, whatever type its column keeps.
        if (!v || v->isNull()) {
          *null = -1;
          continue;
        }
        *null = 0;
        // The switch follows the built type, so each case matches the declaration made in the
        // first pass.
        switch (meta->getType(&st, i)) {
          case SQL_INT64: {
            // A value already scaled in the first pass takes precedence over toLongLong, which
            // would drop the fraction.
            const ISC_INT64 x = scaled[i] ? *scaled[i] : v->toLongLong();
            std::memcpy(data, &x, sizeof x);
            break;
          }
          case SQL_BOOLEAN: {
            const FB_BOOLEAN x = v->toBool() ? FB_TRUE : FB_FALSE;
            std::memcpy(data, &x, sizeof x);
            break;
          }
          case SQL_DOUBLE: {
            const double x = v->toDouble();
            std::memcpy(data, &x, sizeof x);
            break;
          }
          case SQL_TIMESTAMP: {
            const QDateTime dt = v->toDateTime();
            // Date and time are encoded separately, and the parameter's SubMillisecond supplies
            // the fourth decimal of the second.
            ISC_TIMESTAMP ts{EncodeDate(dt.date()), EncodeTime(dt.time(), subMs[i])};
            std::memcpy(data, &ts, sizeof ts);
            break;
          }
          case SQL_TYPE_DATE: {
            const ISC_DATE x = EncodeDate(v->toDate());
            std::memcpy(data, &x, sizeof x);
            break;
          }
          case SQL_TYPE_TIME: {
            const ISC_TIME x = EncodeTime(v->toTime(), subMs[i]);
            std::memcpy(data, &x, sizeof x);
            break;
          }
          // A VARYING value is a 2-byte length followed by the bytes prepared in the first pass.
          default: {
            const QByteArray& t = texts[i];
            const ISC_USHORT len = ISC_USHORT(t.size());
            std::memcpy(data, &len, sizeof len);
            std::memcpy(data + sizeof len, t.constData(), size_t(t.size()));
            break;
          }
        }
      }
    } catch (...) {
      // Releases whatever interface is still held and clears meta so the caller never receives
      // released metadata, then rethrows.
      if (b) b->release();
      if (in) in->release();
      if (meta) meta->release();
      meta = nullptr;
      throw;
    }
  });
  return meta;
}

// Each field i takes column i of the message. The sub-millisecond digit is reset first, so only
// time values carry one.
void FbMessage::ReadRow(IMessageMetadata* m, const unsigned char* buffer,
                        std::vector<FbField>& fields, IAttachment* attachment,
                        ITransaction* transaction) {
  Guard([&] {
    Status st;
    for (unsigned i = 0; i < fields.size(); ++i) {
      FbField& f = fields[i];
      f.subMs_ = 0;
      const unsigned char* data = buffer + m->getOffset(&st, i);
      // A non-zero null indicator makes the field null and skips decoding.
      if (*reinterpret_cast<const short*>(buffer + m->getNullOffset(&st, i))) {
        f.value_ = QVariant();
        continue;
      }
      const int scale = f.def_.Scale;
      switch (m->getType(&st, i)) {
        // Fixed-length text reads all its bytes, so trailing pad spaces stay in the value.
        case SQL_TEXT:
          f.value_ = Win1252::Decode(
              QByteArray(reinterpret_cast<const char*>(data), int(m->getLength(&st, i))));
          break;
        case SQL_VARYING: {
          ISC_USHORT len;
          std::memcpy(&len, data, sizeof len);
          f.value_ =
              Win1252::Decode(QByteArray(reinterpret_cast<const char*>(data + sizeof len), len));
          break;
        }
        case SQL_SHORT: {
          ISC_SHORT v;
          std::memcpy(&v, data, sizeof v);
          // Scaled short and long columns go through ReadScaled as doubles; unscaled ones stay
          // int.
          f.value_ = scale ? ReadScaled(v, scale) : QVariant(int(v));
          break;
        }
        case SQL_LONG: {
          ISC_LONG v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = scale ? ReadScaled(v, scale) : QVariant(int(v));
          break;
        }
        case SQL_INT64: {
          ISC_INT64 v;
          std::memcpy(&v, data, sizeof v);
          // ReadScaled keeps scale 0 as qint64, so unscaled INT64 values stay exact.
          f.value_ = ReadScaled(v, scale);
          break;
        }
        case SQL_FLOAT: {
          float v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = double(v);
          break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
          double v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = v;
          break;
        }
        case SQL_TIMESTAMP: {
          ISC_TIMESTAMP v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = Clock::WallClock(DecodeDate(v.timestamp_date), DecodeTime(v.timestamp_time));
          // Keeps the digit DecodeTime dropped, so BuildInput can send the exact time back through
          // SubMillisecond.
          f.subMs_ = int(v.timestamp_time % 10);
          break;
        }
        case SQL_TYPE_DATE: {
          ISC_DATE v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = DecodeDate(v);
          break;
        }
        case SQL_TYPE_TIME: {
          ISC_TIME v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = DecodeTime(v);
          f.subMs_ = int(v % 10);
          break;
        }
        case SQL_BOOLEAN:
          f.value_ = bool(*data);
          break;
        case SQL_BLOB: {
          ISC_QUAD id;
          std::memcpy(&id, data, sizeof id);
          // The column holds only the blob's id. Its content is read through the attachment and
          // transaction in chunks of up to 32768 bytes until getSegment returns anything but OK or
          // a partial segment.
          IBlob* blob = attachment->openBlob(&st, transaction, &id, 0, nullptr);
          QByteArray bytes;
          try {
            char chunk[32768];
            for (;;) {
              unsigned got = 0;
              const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
              if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                bytes.append(chunk, int(got));
              else
                break;
            }
            blob->close(&st);
          } catch (...) {
            blob->release();
            throw;
          }
          // Memo content is decoded to a string; other blobs stay bytes.
          f.value_ =
              f.def_.Type == FieldType::Memo ? QVariant(Win1252::Decode(bytes)) : QVariant(bytes);
          break;
        }
        // Column types Describe marked Unknown are read as null.
        default:
          f.value_ = QVariant();
          break;
      }
    }
  });
}

// Empties the values and sub-millisecond digits but keeps the definitions, so the same fields
// serve the next row or a later use of the statement.
void FbMessage::ClearRow(std::vector<FbField>& fields) {
  for (auto& f : fields) {
    f.value_ = QVariant();
    f.subMs_ = 0;
  }
}
