// Build-time tool: turns the CFOP TSV files into C++ constant tables.
// Usage: quenar_cfop_tabela_gen <sintetico.tsv> <analitico.tsv> <output.cpp>
// Plain C++ on purpose: the build needs no scripting language.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
  long codigo = 0;
  std::vector<std::string> textos;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& why) {
  std::cerr << file << ":" << line << ": " << why << "\n";
  std::exit(1);
}

// Every tab starts a new field, so "a\t\tb" gives three fields with an empty middle one, and a
// trailing tab gives an empty last field. When no tab is left, substr takes the rest of the line.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// Lines are counted from 1 so errors can name them. The first line is the header, and blank lines
// are skipped.
std::vector<Row> Read(const std::string& file, std::size_t columns) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file, 0, "cannot open");
  std::vector<Row> rows;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    // Drops the carriage return left by CRLF files, since the file is read in binary mode.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (n == 1) continue;  // header
    if (line.empty()) continue;
    auto cols = Split(line);
    if (cols.size() != columns) Fail(file, n, "expected " + std::to_string(columns) + " columns");
    Row r;
    // Only plain digits are accepted, so a sign, space or decimal point is refused before stol
    // runs.
    if (cols[0].empty() || cols[0].find_first_not_of("0123456789") != std::string::npos)
      Fail(file, n, "code is not a number");
    r.codigo = std::stol(cols[0]);
    r.textos.assign(cols.begin() + 1, cols.end());
    rows.push_back(std::move(r));
  }
  return rows;
}

// Octal escapes for every byte outside printable ASCII: the output does not depend on
// the compiler's source character set, and octal escapes never swallow a following digit.
std::string Literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void Emit(std::ostream& out, const char* name, const std::vector<Row>& rows) {
  out << "const CfopLinha " << name << "[] = {\n";
  for (const auto& r : rows) {
    // Detail rows have a second text and fill descricao_completa. Group rows have one text and get
    // nullptr.
    out << "    {" << r.codigo << ", " << Literal(r.textos[0]) << ", "
        << (r.textos.size() > 1 ? Literal(r.textos[1]) : "nullptr") << "},\n";
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, which keeps it apart from the data errors that exit with
  // 1.
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " <sintetico.tsv> <analitico.tsv> <output.cpp>\n";
    return 2;
  }
  // The group file has code and description (two columns). The detail file has code, title and
  // note (three).
  const auto sinteticos = Read(argv[1], 2);
  const auto analiticos = Read(argv[2], 3);
  std::ostringstream out;
  out << "// Generated from data/*.tsv at build time; edit the TSV files, not this one.\n"
      << "#include \"cfop/CfopTabela.h\"\n\nnamespace CfopTabela::detail {\n";
  Emit(out, "kSinteticos", sinteticos);
  Emit(out, "kAnaliticos", analiticos);
  out << "const std::size_t kNumSinteticos = " << sinteticos.size() << ";\n"
      << "const std::size_t kNumAnaliticos = " << analiticos.size() << ";\n"
      << "}  // namespace CfopTabela::detail\n";
  // The whole output is built in memory first, so a bad input line exits before the output file is
  // truncated.
  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  file << out.str();
  // The stream state is checked after writing, so a failed open or write also exits with 1.
  if (!file) Fail(argv[3], 0, "cannot write");
  return 0;
}
