#pragma once
// lumora-impexp: import filters and output styles on the command line.
// Every sub-command prints one JSON value on standard output; an error is
// {"error": "..."} on standard error with exit status 1 (2 for bad
// arguments, with "usage": the command's usage lines). A run that ends with
// an error prints its result once, on standard output, and the error once,
// on standard error. --help prints every command (impexp_usage.h) and
// --version the program's version, on standard output; no command, an
// unknown command or an unknown option before the command print the
// message and the usage as text on standard error, exit status 2.
//
//   lumora-impexp filter-show F.filter...
//       {"filters": [...]}: each filter's fields by name, its parsed codes
//       and its sub-filters (in table order, by reference type).
//   lumora-impexp lif-encode F.filter... -o OUT [--plain-out P]
//       writes the filters as one exchange file (.lif), and its plain layer
//       (CR LF lines) to P; prints {"written": OUT, "filters": [names]}.
//   lumora-impexp lif-decode IN [--plain-out P]
//       the filters of an exchange file, as filter-show prints them.
//   lumora-impexp lsf-decode IN [--plain-out P]
//       the styles of a style exchange file (.lsf): {"styles": [...]}, each
//       style's journal fields and its sub-styles' format fields by name.
//   lumora-impexp mkdb --out DIR [--source-dir D]
//       a global database in the new or empty folder DIR, by the steps of
//       D/steps.tsv (D: data/global-db of the source tree), the list that
//       tools/make-install follows too: the tables of D/schema.sql, the
//       reference types the build generates, the rows of D/seed/*.tsv and
//       the import filters of D/filters/*.filter (checked as filter-load
//       --vocab-dir does); and a user database in DIR/User/ made by
//       data/Global/database_create.sql, its link table encrypted with the
//       configured database password (LUMORA_DB_PASSWORD or the file named
//       by LUMORA_DB_PASSWORD_FILE; without one nothing is made); prints
//       {"global": DIR, "db": DIR/User/}.
//   lumora-impexp import --global G --db D (--filter NAME | --filter-file
//                 F.filter) [--folder NAME] [--keywords K] [--categories C]
//                 [--date TEXT] [--exclude F,...] [--dup-check
//                 [--dup-fields A,B] [--dup-option N]] [--web]
//                 [--locale L] [--vocab-dir V] FILE
//       the tagged-text import of FILE into the user database D, posted
//       through the desktop program's handlers: --filter names a filter of
//       G; --folder a references folder (made when there is none; a
//       collection keeps the imported and duplicate records); categories
//       "a b; c" become "a_b; c"; --date the creation date of records
//       without one (short date of --locale, default en_US); the duplicate
//       fields default to V/Global/dupCheckFields.txt (V: the build's
//       vocabulary), the option to 3. Prints {"imported", "errors",
//       "duplicates", "log"}; a run that stopped prints its error on
//       standard error and exits 1. The folders and FILE are checked
//       first. A FILE with something in it from which no record was
//       recognised adds "message": "No record was recognised in FILE with
//       the filter NAME.", prints it on standard error too and exits 3.
//   lumora-impexp dump --db D [--fields F,...] [--sql "select ..."]
//       the rows of bib in Ref_ID order (or of the SELECT given) as JSON
//       objects, every value as text, dates 'yyyy-mm-dd'.
//   lumora-impexp filters --global G
//       the filters of G as an array: {"name", "defRefType", "subFilters"}.
// The export commands (export_commands.h):
//   lumora-impexp export --db D --format NAME [--ids 1,2,...|--sql "select
//                 bib.* ..."] [--keywords K] [--exclude "Label,..."]
//                 [--stop-after N] [--encoding utf-8|windows-1252]
//                 [--global G] -o FILE
//       the tagged-text export of the list (--ids in that order, the rows of
//       --sql, else every reference outside the recycle bin) in the format
//       NAME; prints {"records", "file"} ("missing", "stopped",
//       "unencodable" when they apply).
//   lumora-impexp handheld-export --db D [--ids ...|--sql ...] -o PATH
//       the handheld file; any other file name becomes "Lumopad.txt" in the
//       same folder, with "message" saying so.
//   lumora-impexp handheld-import --global G --db D [--overwrite] FILE
//       a handheld file into D: {"imported", "errors", "duplicates", "log"};
//       a run that stopped prints its error on standard error and exits 1.
//   lumora-impexp mkdb --out DIR --fixture FILE.sql [--source-dir D]
//       an installation in DIR instead: DIR/Global (that global database,
//       the shipped files of Global/ and the field lists the build
//       generates), DIR/index, and DIR/data/lumora.lsl, a user database made
//       by the data module from the creation script with the database
//       password (LUMORA_DB_PASSWORD or LUMORA_DB_PASSWORD_FILE), FILE.sql
//       run on it; prints {"global", "database", "marker"}.
// csv-import and csv-export (csv_commands.h): the "Delimited" import and
// export of references.
// The note commands (note_commands.h) run on a user database through a
// headless data module, so posts run the note and link handlers and
// deletes the recycle store. --db D: the marker or its folder; the
// installation is --install-dir or the folder above D's folder.
//   lumora-impexp tempcit --db D --refs ID,ID... [--order O] [--file-as]
//                         [--note N [--relationship TempCit|Citation]]
//       the temporary citation of the references in selection order
//       ("multCitOrder", or --order for this run only); with --note the
//       link rows between the note and each reference are written when
//       missing. Prints {"text", "skipped" (references gone), "linkRows"}.
//   lumora-impexp linked-ref --db D --note N [--order O] [--file-as]
//       the citation of the references linked from the note that its text
//       does not cite yet ("" when none): {"text", "skipped"}.
//   lumora-impexp snapshot take|list|delete|rollback --db D --note N
//                          [--snapshot S]
//       take a snapshot of note N; list its snapshots ({"sql", "snapshots"});
//       delete snapshot S of head N (the recycle store's soft delete);
//       rollback: S's rich text copied into N, nothing else.
//   lumora-impexp note-preview --db D --note N [-o FILE] [--hiwords W]
//                              [--fields A,B]
//       the preview page of the note (fields of Global/noteFldName.txt, the
//       links row last) in the installation's temp/, copied to FILE; prints
//       {"page", "noteRtf", "noteMiscRtf"}.
//   lumora-impexp links remove --db D --note N --links ID,ID...
//       the selected link rows of the note and their reverse rows deleted:
//       {"removed"}.
//   lumora-impexp recycle delete|restore --db D --kind Reference|Note --id N
//       a record into the recycle bin (links marked) or back out of it.
// A note command that its window answers with a message ("This command only
// applies to a note snapshot.") prints that message as the error.
//   lumora-impexp lif-import|lsf-import --global G IN --answer yes|no
//       an exchange file into the global database G, the overwrite
//       question answered as given; prints {"stored", "skipped", "asked"}.
//   lumora-impexp lif-export --global G --filters "A,B" -o OUT [--plain-out P]
//   lumora-impexp lsf-export --global G --styles "A,B" -o OUT [--plain-out P]
//       the named filters or styles of G as one exchange file.
//   lumora-impexp filter-load --global G [--vocab-dir V] F.filter...
//       each filter inserted, or replacing the stored one of its name (put
//       back when the new one cannot be stored); {"loaded": [names]}. With
//       V (the build's generated vocabulary) every field, piece and
//       reference type the filters name is checked against V/import/ first
//       and a fault names the file and line (filter_vocab.h); the build
//       loads the shipped filters so.
//   lumora-impexp filter-copy|style-copy --global G --from A --to B
//       the copy command ("BaseOn"): {"copied": false} for an empty B; a
//       taken B is refused.
//   lumora-impexp pattern pos|length --pattern P TEXT
//       where a filter pattern (plain, or "RE(...)RE") first matches TEXT,
//       in characters from 1 (0 for none), or the length of that match.
//   lumora-impexp rule [--fw F] [--rw R] [--cc CASE] [--casewords FILE] TEXT
//       one replace-or-remove rule applied to TEXT.
//   lumora-impexp normalise authors|date|keywords|journal|integer TEXT
//   lumora-impexp normalise endpage START END
//       the import's normalisers, with the filter codes as options (--sa,
//       --af, --ap, --pf, --sk, --df, --fd, --sd), --year-flag, --locale
//       (default en_US), --casewords FILE and --field NAME (integer; default
//       "Year"). Prints {"value": ...} with the columns it changed
//       ("Year_pub", "Page_end", the "pf" label's column) and the log lines.
//       The "pf" label names its own column.
//   lumora-impexp collect (--filter-file F.filter | --filters-dir D
//                         --filter NAME) [--web] [--reftypes-dir D] FILE
//       the tagged-text import of FILE up to the records it hands over: a
//       JSON array, one object per record (filter, sub_filter, line,
//       fields with tag, field and value, raw_lines). With --web or
//       --reftypes-dir each field also names its bib column (the web
//       server's mapping, or the generic lists of the folder). A run that
//       stops prints the records handed over before and, on standard
//       error, the error with recordsHandedOver and the log; exit status 1.
//   lumora-impexp style-default --style NAME --type TYPE
//       the nine fields of a style's first sub-style for the type, by name.
//   lumora-impexp template --detail-file F [--sequence S]
//                          --insert|--delete|--up|--down N [--field LABEL]
//                          [--reftypes-dir D --type T]
//       one command of the template editor on the template of F (its
//       sequence, when given, must hold the same fields), with entry N
//       (from 1; 0: none) selected and, for --insert, the available field
//       LABEL; prints the new sequence, detail, list items and selected
//       entry. With D and T the list shows the type's labels.
//   lumora-impexp template [--reftypes-dir D --type T] --to-generic LABEL
//   lumora-impexp template [--reftypes-dir D --type T] --to-type LABEL
//       a shown label as templates store it, or the reverse: {"label": ...}.
//   lumora-impexp fontstyle --in VALUE [--uncheck BOX,...] [--check BOX,...]
//       "Define Font Style" on a font value ("\b \i "): the boxes (plain,
//       bold, italic, underline, caps, scaps, super, sub) cleared, then
//       checked, with the dialog's rules; prints {"value", "plain"}.
//   lumora-impexp citmisc --in FILE [--cit-number yes|no] [--bib-sort S]
//                         [--set code=value ...] [--double-byte]
//                         [--global-dir D]
//       the option pages of "Define Format" on the Cit_misc of FILE: the
//       --set values typed or clicked (codes of Cit_misc, also Cit_number
//       and Bib_sort; texts as typed, blanks becoming middle dots), then
//       saved; prints {"value": the new Cit_misc, "Cit_number", "Bib_sort",
//       "form", "enabled"}. D holds fields.txt and fldFldName.txt; without
//       it stored sort fields are shown as they are.
//   lumora-impexp fieldformat --member NAME --label LABEL --in CODES
//                             [--type-label L] [--set code=value ...]
//       a field format dialog (Cited Pages, Static Text, Start Page, End
//       Page, Journal, Generic, Date) on an entry's code string: prints
//       {"value": what OK writes, "member", "label" shown}.
//   lumora-impexp authorformat --label L --kind citDetail|bibDetail
//                              --cite-note T|F --in CODES
//                              [--set code=value ...] [--thereafter]
//       the "Authors" dialog: prints {"value", "hiddenPages",
//       "hiddenControls", "thereafterShown", "enabled"}; --thereafter
//       turns to the "Thereafter" page before OK.
// With --text these three and fontstyle print the value alone. A value
// that would not read back is refused with exit status 1.
// pattern, rule and normalise print the run's log lines under "log".

#include <iosfwd>
#include <string>
#include <vector>

namespace lumora::tools {

int ImpexpTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumora::tools
