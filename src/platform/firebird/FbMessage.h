#pragma once

#include <firebird/Interface.h>

#include <QString>
#include <vector>

#include "platform/firebird/FbField.h"

// A statement's messages, for the layer's own files: its columns described as fields, the
// input message built from parameters, a fetched row read into the fields.
struct FbMessage {
  static std::vector<FbField> Describe(Firebird::IMessageMetadata* out);
  // The parameters in the order of the statement's "?". Returns the input metadata (the
  // caller releases it) with buffer filled, or nullptr when the statement takes none.
  static Firebird::IMessageMetadata* BuildInput(Firebird::IStatement* stmt,
                                                const std::vector<const FbParam*>& params,
                                                std::vector<unsigned char>& buffer);
  // Blobs are read through the attachment and transaction.
  static void ReadRow(Firebird::IMessageMetadata* m, const unsigned char* buffer,
                      std::vector<FbField>& fields, Firebird::IAttachment* attachment,
                      Firebird::ITransaction* transaction);
  static void ClearRow(std::vector<FbField>& fields);
};
