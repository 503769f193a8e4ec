// Copy, move and destruction of a large record, declared in the record and
// defined once in its own source file. Left implicit, they are built again
// in every file that copies or drops the record, for the whole tree of its
// members, which costs more to compile than most of those files
// themselves.
#pragma once

// In the record's body.
#define NXPDF_DECLARE_RECORD_MEMBERS(Record) \
  Record();                                  \
  Record(const Record&);                     \
  Record(Record&&) noexcept;                 \
  Record& operator=(const Record&);          \
  Record& operator=(Record&&) noexcept;      \
  ~Record()

// In the one source file, in the record's namespace.
#define NXPDF_DEFINE_RECORD_MEMBERS(Record)                      \
  Record::Record() = default;                                    \
  Record::Record(const Record&) = default;                       \
  Record::Record(Record&&) noexcept = default;                   \
  Record& Record::operator=(const Record&) = default;            \
  Record& Record::operator=(Record&&) noexcept = default;        \
  Record::~Record() = default
