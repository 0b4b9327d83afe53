#!/usr/bin/env python3
"""Writes the sample database's import files, data/sample/ris/*.ris.

Every reference is invented: the people, journals, publishers and works do
not exist, DOIs use the test prefix 10.5555 and addresses are under
example.org. The hand-written records carry what the sample must show
(every RIS type code the shipped RIS filter maps, names and texts in
several scripts, quotes, apostrophes and "&" in titles, the search words
of expected.tsv); the rest are put together from the word lists below with
a fixed seed, so the output is the same on every run. The .ris files are
committed; run this only after changing it:

    python3 data/sample/make_ris.py

Words that expected.tsv counts ("palimpsest", "Überschwemmung",
"υδρολογία") appear only in the records that name them here; the word
lists never hold them (checked at the end).
"""

import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
R = random.Random(117)

# --- People -------------------------------------------------------------------------

SURNAMES = [
    "Halvorsen", "Brennan", "Okafor", "Lindqvist", "Castellanos", "Whitcombe", "Ferreira", "Novak",
    "Kowalczyk", "Ashdown", "Petrakis", "Varga", "Hargreave", "Delorme", "Quist", "Abernethy",
    "Sandoval", "Rautio", "Mbeki-Clarke", "Fairbairn", "Oyelaran", "Vasquez-Row", "Thornbury", "Eriksdottir",
    "Marchetti", "Baptiste", "Kovalenko", "Strand", "Achterberg", "Pell", "Ostrowicz", "Duvall",
    "Ranasinghe", "Kerrigan", "Villanueva", "Haugland", "Ibarra", "Lyle", "Szabo", "Oldroyd",
    "Müller", "Łukasiewicz", "Ødegård", "Núñez", "Dvořák",
]
GIVEN = [
    "Anna", "Tomas", "Ingrid", "Rafael", "Helen", "Joseph", "Maren", "Kofi", "Elena", "Pieter",
    "Saoirse", "Lucía", "Henrike", "Marta", "Sigrid", "Rocío", "Kateřina", "Ondřej", "Nils", "Amara",
    "Greta", "Mateo", "Ilse", "Tobias", "Nadia", "Owen", "Ruth", "Emeka", "Clara", "Jonas",
]
INITIALS = ["A.", "B.", "C.", "D.", "E.", "F.", "G.", "H.", "J.", "K.", "L.", "M.", "P.", "R.", "S.", "T."]

# The accented names of the sample, each used by several references.
ACCENTED = ["Müller, Henrike", "Łukasiewicz, Marta B.", "Ødegård, Sigrid", "Núñez, Rocío", "Dvořák, Kateřina"]


def person():
    name = R.choice(SURNAMES) + ", " + R.choice(GIVEN)
    if R.random() < 0.35:
        name += " " + R.choice(INITIALS)
    return name


def people(low, high):
    names = []
    for _ in range(R.randint(low, high)):
        n = person()
        if n not in names:
            names.append(n)
    return names


# --- English word lists ---------------------------------------------------------------

SUBJECTS = [
    "sediment transport", "floodplain vegetation", "groundwater recharge", "peat accumulation",
    "river channel migration", "wetland drainage", "nutrient retention", "bank erosion", "ice-jam flooding",
    "riparian bird communities", "lake-level change", "soil organic carbon", "irrigation networks",
    "mill ponds", "estuarine salinity", "alluvial fans", "beaver ponds", "spring-fed streams",
    "meander cutoffs", "hay meadows", "fish weirs", "reed beds", "oxbow lakes", "levee building",
]
SETTINGS = [
    "a lowland catchment", "upland headwaters", "a regulated river", "the northern plains", "coastal marshes",
    "karst terrain", "a glacial valley", "small agricultural basins", "an urban watershed", "boreal peatlands",
    "a braided river", "a drained fen", "terraced hillslopes", "a delta front", "a chalk stream",
]
SOURCES = [
    "field evidence", "a forty-year record", "historical maps", "tracer experiments", "repeat photography",
    "a process model", "sediment cores", "farm diaries", "archival surveys", "remote sensing",
    "tree rings", "parish records", "gauging stations", "oral histories", "pollen profiles",
]
FINDINGS = [
    "change was concentrated in a few large events",
    "the response lagged land-use change by several decades",
    "local management mattered more than climate",
    "older surveys underestimated the extent of change",
    "the pattern reversed after the main channel was straightened",
    "seasonal timing explained most of the variation",
    "small tributaries contributed a disproportionate share",
    "the record agrees closely with independent estimates",
]
IMPLICATIONS = [
    "These results bear on how restoration targets are chosen.",
    "We discuss what this means for long-term monitoring.",
    "The approach can be repeated in other catchments with modest effort.",
    "Uncertainties are largest before systematic records begin.",
    "We argue that historical baselines deserve more attention in planning.",
    "The data set is offered as a benchmark for further work.",
]
KEYWORDS = [
    "hydrology", "geomorphology", "land use", "floodplains", "wetlands", "environmental history",
    "sediment", "restoration", "rivers", "peatlands", "monitoring", "climate", "agriculture",
    "water management", "ecology", "landscape", "historical sources", "field methods",
]
JOURNALS = [
    "Journal of Lowland Hydrology", "River Landscapes", "Wetland Science Quarterly", "Earth Surface Letters",
    "Catchment Studies", "Environmental History Review", "Annals of Applied Geomorphology",
    "Freshwater Records", "Northern Geography", "Quaternary Field Notes",
]
PUBLISHERS = [
    ("Riverbank Academic Press", "Leeds"), ("Northmoor Books", "Bergen"), ("Halden & Voss", "Hamburg"),
    ("Fenland University Press", "Cambridge"), ("Marsh Street Publishing", "Boston"),
    ("Éditions du Bassin", "Lyon"), ("Ediciones Ribera", "Zaragoza"), ("Wydawnictwo Nadrzeczne", "Kraków"),
]
MONTHS = ["01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"]


def cap(text):
    return text[0].upper() + text[1:]


# The subject and the source chosen last, for the abstract of the same record.
LAST_SUBJECT = ["the subject"]
LAST_SOURCE = [None]


# Titles given so far: no two references share one.
USED_TITLES = set()


def english_title(year):
    while True:
        title = english_title_once(year)
        if title not in USED_TITLES:
            USED_TITLES.add(title)
            return title


def english_title_once(year):
    s, where, src = R.choice(SUBJECTS), R.choice(SETTINGS), R.choice(SOURCES)
    LAST_SUBJECT[0] = s
    LAST_SOURCE[0] = src
    forms = [
        lambda: f"{cap(s)} in {where}: evidence from {src}",
        lambda: f"Reconstructing {s} from {src}",
        lambda: f"Long-term {s} across {where}",
        lambda: f"{cap(s)} and land use in {where}, {year - R.randint(40, 120)}-{year - R.randint(1, 10)}",
        lambda: f"Measuring {s} with {src}",
        lambda: f"A reassessment of {s} in {where}",
        lambda: f"Controls on {s} in {where}",
        lambda: f"{cap(s)} after drainage: a case study of {where}",
    ]
    return R.choice(forms)()


def english_abstract(subject=None):
    s = subject or LAST_SUBJECT[0]
    src = (LAST_SOURCE[0] if subject is None else None) or R.choice(SOURCES)
    lines = [
        f"We examine {s} using {src} and compare the results with published estimates.",
        f"Results show that {R.choice(FINDINGS)}.",
    ]
    if R.random() < 0.6:
        other = R.choice([x for x in SOURCES if x != src])
        lines.append(f"A second line of evidence from {other} suggests that {R.choice(FINDINGS)}.")
    lines.append(R.choice(IMPLICATIONS))
    return lines


def keywords(low=2, high=5):
    return R.sample(KEYWORDS, R.randint(low, high))


# --- Records --------------------------------------------------------------------------

SERIAL = [0]


def doi(year):
    SERIAL[0] += 1
    return f"10.5555/lsr.{year}.{SERIAL[0]:04d}"


class Ref:
    """One RIS record: tags in the order they were added."""

    def __init__(self, ty):
        self.lines = [("TY", ty)]

    def add(self, tag, value):
        if isinstance(value, (list, tuple)):
            for v in value:
                self.lines.append((tag, v))
        elif value not in (None, ""):
            self.lines.append((tag, str(value)))
        return self

    def abstract(self, lines):
        # The first line after the tag, the others as continuation lines: a
        # multi-line abstract as publishers' files give it.
        lines = list(lines)
        self.lines.append(("AB", lines[0]))
        for line in lines[1:]:
            self.lines.append((None, line))
        return self

    def text(self):
        out = []
        for tag, value in self.lines:
            out.append(value if tag is None else f"{tag}  - {value}")
        out.append("ER  - ")
        return "\n".join(out) + "\n"


def journal_article(ty="JOUR", year=None, title=None, authors=None, lang_abstract=None, journal=None, kw=None,
                    subject=None):
    year = year or R.randint(1950, 2025)
    title = title or english_title(year)
    r = Ref(ty)
    r.add("AU", authors or people(1, 4))
    r.add("TI", title)
    r.add("JO", journal or R.choice(JOURNALS))
    r.add("PY", str(year) if R.random() < 0.5 else f"{year}/{R.choice(MONTHS)}/{R.randint(1, 28):02d}/")
    r.add("VL", str(max(1, year - 1948 + R.randint(-3, 3))))
    r.add("IS", str(R.randint(1, 6)))
    start = R.randint(1, 900)
    r.add("SP", str(start))
    r.add("EP", str(start + R.randint(6, 30)))
    r.add("KW", kw or keywords())
    if year >= 1998:
        r.add("DO", doi(year))
    if year >= 2005 and R.random() < 0.5:
        r.add("UR", f"https://example.org/articles/{SERIAL[0]:04d}")
    r.abstract(lang_abstract or english_abstract(subject))
    return r


def book(ty="BOOK", year=None, title=None, authors=None, lang=None, abstract=None, publisher=None, kw=None,
         subject=None):
    year = year or R.randint(1950, 2025)
    r = Ref(ty)
    r.add("AU", authors or people(1, 2))
    r.add("TI", title or english_title(year))
    pub, city = publisher or R.choice(PUBLISHERS)
    r.add("PY", str(year))
    r.add("CY", city)
    r.add("PB", pub)
    r.add("SN", f"978-0-{R.randint(100, 999)}-{R.randint(10000, 99999)}-{R.randint(0, 9)}")
    if R.random() < 0.3:
        r.add("ET", R.choice(["2nd ed.", "3rd ed.", "Revised ed."]))
    r.add("KW", kw or keywords())
    if lang:
        r.add("LA", lang)
    r.abstract(abstract or english_abstract(subject))
    return r


def chapter(ty="CHAP", year=None, title=None, authors=None, book_title=None, editors=None, abstract=None,
            subject=None):
    year = year or R.randint(1960, 2025)
    r = Ref(ty)
    r.add("AU", authors or people(1, 3))
    r.add("ED", editors or people(1, 2))
    r.add("TI", title or english_title(year))
    r.add("T2", book_title or ("Essays on " + R.choice(SUBJECTS)))
    r.add("PY", str(year))
    start = R.randint(1, 400)
    r.add("SP", str(start))
    r.add("EP", str(start + R.randint(10, 40)))
    pub, city = R.choice(PUBLISHERS)
    r.add("CY", city)
    r.add("PB", pub)
    r.add("KW", keywords(1, 3))
    r.abstract(abstract or english_abstract(subject))
    return r


FILES = {}


def put(name, *refs):
    FILES.setdefault(name, []).extend(refs)


# --- classic-studies.ris: the older literature of the thesis (1950-1989) -----------------

put("classic-studies.ris",
    journal_article(year=1952, title="Notes on the silting of mill ponds in the lower valley", subject="the silting of mill ponds",
                    authors=["Abernethy, Joseph R."], journal="Northern Geography"),
    journal_article(year=1958, title="The river as palimpsest: layered channels of a lowland valley", subject="channel change",
                    authors=["Whitcombe, Helen", "Strand, Nils"], journal="River Landscapes"),
    book(year=1961, title="Drainage and enclosure of the northern fens", subject="drainage and enclosure",
         authors=["Fairbairn, Ruth"], publisher=("Fenland University Press", "Cambridge")),
    journal_article(year=1964, title="A miller's ledger as a record of river stages", subject="river stages",
                    authors=["Oldroyd, Tobias", "Müller, Henrike"], journal="Environmental History Review"),
    Ref("MAP").add("AU", ["Thornbury, Owen"]).add("TI", "Survey map of the Lower Wend floodplain, 1:25 000")
    .add("PY", "1967").add("CY", "Leeds").add("PB", "County Survey Office").add("M3", "Topographic map")
    .add("KW", ["floodplains", "historical maps"]).abstract([
        "Sheet 3 of the county survey, showing the floodplain before the straightening works.",
        "Field boundaries, drains and the old mill leats are marked.",
    ]),
    Ref("THES").add("AU", ["Haugland, Maren"]).add("TI", "Peat growth and drainage in three western bogs")
    .add("PY", "1971").add("CY", "Bergen").add("PB", "University of the Western Fjords").add("M3", "Doctoral thesis")
    .add("KW", ["peatlands", "drainage"]).abstract([
        "Three raised bogs were cored and levelled between 1966 and 1970.",
        "Drainage lowered the water table by up to forty centimetres within a decade,",
        "and peat growth stopped at the drained margins.",
    ]),
    journal_article(year=1976, title='The "hundred-year flood" in parish memory', subject="remembered floods",
                    authors=["Ødegård, Sigrid", "Kerrigan, Owen"], journal="Environmental History Review"),
    book(ty="BOOK", year=1979, title="Rivers & roads: transport and drainage in the valley parishes", subject="roads and drains",
         authors=["Lyle, Greta", "Pell, Jonas"]),
    Ref("RPRT").add("AU", ["Achterberg, Pieter", "Varga, Ilse"]).add("TI", "Flood defence survey of the middle reach")
    .add("PY", "1983").add("CY", "Utrecht").add("PB", "Regional Water Board").add("IS", "WB-83/12")
    .add("KW", ["water management", "floodplains"]).abstract([
        "The report lists the state of every embankment along the middle reach in 1982.",
        "It recommends raising four sections and removing two redundant sluices.",
    ]),
    journal_article(year=1986, title="Farmers' knowledge of field drains before mechanisation", subject="field drains",
                    authors=["Dvořák, Kateřina", "Szabo, Ilse"], journal="Environmental History Review"),
)
for _ in range(15):
    put("classic-studies.ris",
        R.choice([lambda: journal_article(year=R.randint(1950, 1989)),
                  lambda: journal_article(year=R.randint(1950, 1989)),
                  lambda: book(year=R.randint(1950, 1989)),
                  lambda: chapter(year=R.randint(1960, 1989))])())

# --- recent-work.ris: recent articles (1995-2025) --------------------------------------

put("recent-work.ris",
    journal_article(ty="EJOUR", year=2019, title="Reading the floodplain palimpsest through repeat photography", subject="floodplain change",
                    authors=["Núñez, Rocío", "Castellanos, Mateo", "Halvorsen, Ingrid"], journal="Earth Surface Letters"),
    journal_article(ty="JFULL", year=2008, title="Soil & water conservation on terraced hillslopes: a twenty-year review", subject="soil and water conservation",
                    authors=["Łukasiewicz, Marta B.", "Novak, Tomas"], journal="Catchment Studies"),
    journal_article(year=2021, title="Beaver ponds and the return of wet meadows", subject="beaver ponds",
                    authors=["Ødegård, Sigrid", "Rautio, Nadia", "Quist, Emeka"], journal="Wetland Science Quarterly"),
    journal_article(year=2016, title="Nutrient retention in restored oxbow lakes", subject="nutrient retention",
                    authors=["Müller, Henrike", "Marchetti, Clara"], journal="Freshwater Records"),
    journal_article(year=2024, title="Counting the cost of levee building in a delta front", subject="levee building",
                    authors=["Ranasinghe, Amara", "Dvořák, Kateřina"], journal="River Landscapes"),
)
for _ in range(35):
    year = R.randint(1995, 2025)
    put("recent-work.ris", journal_article(ty=R.choice(["JOUR", "JOUR", "JOUR", "EJOUR"]), year=year))

# --- field-work.ris: reports, papers, data and maps of the field seasons --------------

put("field-work.ris",
    Ref("CONF").add("ED", ["Baptiste, Clara", "Haugland, Maren"])
    .add("TI", "Proceedings of the Fourth Workshop on Floodplain Monitoring")
    .add("PY", "2011").add("CY", "Trondheim").add("PB", "Northmoor Books").add("SN", "978-0-555-01123-4")
    .add("KW", ["monitoring", "floodplains"]).abstract([
        "Twenty-two contributions on gauging, sediment sampling and vegetation plots",
        "presented at the workshop held in June 2010.",
    ]),
    Ref("CPAPER").add("AU", ["Ferreira, Rafael", "Núñez, Rocío"])
    .add("TI", "Low-cost turbidity loggers for small streams")
    .add("T2", "Proceedings of the Fourth Workshop on Floodplain Monitoring").add("PY", "2011")
    .add("SP", "45").add("EP", "52").add("CY", "Trondheim").add("PB", "Northmoor Books")
    .add("DO", "10.5555/lsr.2011.cp45").add("KW", ["field methods", "sediment"]).abstract([
        "We describe a turbidity logger built from common parts for under fifty euros.",
        "Over two seasons it tracked a commercial sensor to within eight per cent.",
    ]),
    Ref("COMP").add("AU", ["Kowalczyk, Jonas"]).add("TI", "meanderlog: a toolkit for channel migration surveys")
    .add("PY", "2018").add("ET", "Version 2.3").add("PB", "Riverbank Academic Press")
    .add("UR", "https://example.org/software/meanderlog").add("KW", ["geomorphology", "field methods"])
    .abstract(["Scripts that align repeat channel surveys and report migration rates per bend."]),
    Ref("RPRT").add("AU", ["Halvorsen, Ingrid", "Okafor, Kofi"])
    .add("TI", "Field season report: sediment cores from the Wend oxbows")
    .add("PY", "2022").add("CY", "Leeds").add("PB", "Riverbank Field Station").add("IS", "FS-2022-03")
    .add("UR", "https://example.org/reports/fs-2022-03").add("KW", ["sediment", "field methods"]).abstract([
        "Eleven cores were taken from four oxbow lakes in August 2022.",
        "The report gives core logs, loss-on-ignition profiles and the sampling grid.",
    ]),
    Ref("MAP").add("AU", ["Thornbury, Owen", "Lyle, Greta"]).add("TI", "Vegetation map of the Wend meadows, 2020")
    .add("PY", "2020").add("CY", "Leeds").add("PB", "Riverbank Field Station").add("M3", "Vegetation map, 1:5 000")
    .add("KW", ["floodplains", "ecology"]).abstract(["Plant communities mapped on foot over three weeks in June."]),
)
for _ in range(10):
    put("field-work.ris", journal_article(year=R.randint(2000, 2025), kw=["field methods"] + keywords(1, 3)))
for _ in range(10):
    year = R.randint(1990, 2025)
    put("field-work.ris",
        Ref(R.choice(["RPRT", "CPAPER"])).add("AU", people(1, 3)).add("TI", english_title(year))
        .add("T2", f"Proceedings of the {R.choice(['Northern', 'Lowland', 'Wetland'])} Rivers Meeting {year}")
        .add("PY", str(year)).add("PB", R.choice(PUBLISHERS)[0]).add("KW", keywords(1, 3))
        .abstract(english_abstract()))

# --- archives.ris: unpublished and archival material ------------------------------------

put("archives.ris",
    Ref("NEWS").add("AU", ["Brennan, Saoirse"]).add("TI", "Valley farms under water for the third spring running")
    .add("T2", "The Wend Valley Courier").add("PY", "1955/04/18/").add("DA", "1955/04/18").add("SP", "3")
    .add("KW", ["floodplains", "historical sources"]).abstract([
        "A report from the flooded farms below the mill, with the water level at the church steps.",
    ]),
    Ref("NEWS").add("AU", ["Duvall, Owen"]).add("TI", "Council votes to straighten the lower river")
    .add("T2", "The Wend Valley Courier").add("PY", "1962/09/07/").add("DA", "1962/09/07").add("SP", "1")
    .add("KW", ["water management"]).abstract(["The vote passed by nine to four after a long debate."]),
    Ref("PCOMM").add("AU", ["Strand, Nils"]).add("TI", "Letter on the sluice keepers' logbooks")
    .add("PY", "1998/02/11/").add("DA", "1998/02/11")
    .add("N1", "Letter to the author about logbooks kept at the former sluice house.")
    .add("KW", ["historical sources"]).abstract(["The logbooks run from 1921 to 1958 with few gaps."]),
    Ref("PCOMM").add("AU", ["Núñez, Rocío"]).add("TI", "E-mail on the 1983 embankment survey")
    .add("PY", "2023/03/02/").add("DA", "2023/03/02").add("KW", ["water management"])
    .abstract(["Confirms that the original survey sheets are kept in the county archive."]),
    Ref("UNPB").add("AU", ["Oldroyd, Tobias"]).add("TI", "Memoir of a drainage engineer, 1931-1970")
    .add("PY", "1974").add("N1", "Typescript, 212 pages, county archive.").add("KW", ["environmental history"])
    .abstract([
        "An engineer's account of forty years of drainage schemes,",
        "with lists of the pumping stations he built and the crews that worked them.",
    ]),
    Ref("UNPB").add("AU", ["Halvorsen, Ingrid"]).add("TI", "Mill pond sediments: working paper")
    .add("PY", "2024").add("N1", "Manuscript in preparation.").add("KW", ["sediment"])
    .abstract(["Draft results from the 2022 cores, not for citation."]),
    Ref("ART").add("AU", ["Delorme, Elena"]).add("TI", "The flooded meadow at evening")
    .add("PY", "1957").add("M3", "Oil on canvas").add("PB", "Wend Valley Museum")
    .add("KW", ["landscape"]).abstract(["A painting of the meadows below the mill during the spring flood."]),
    Ref("GEN").add("AU", ["Pell, Jonas"]).add("TI", "Sluice house logbooks, 1921-1958")
    .add("PY", "1958").add("M3", "Manuscript logbooks").add("PB", "County Archive")
    .add("KW", ["historical sources", "water management"])
    .abstract(["Daily water levels, gate openings and remarks on ice and floods."]),
)
for _ in range(12):
    year = R.randint(1950, 1995)
    put("archives.ris",
        R.choice([
            lambda: Ref("NEWS").add("AU", people(1, 1)).add("TI", english_title(year))
            .add("T2", R.choice(["The Wend Valley Courier", "Northern Evening Post", "The Fenland Gazette"]))
            .add("PY", f"{year}/{R.choice(MONTHS)}/{R.randint(1, 28):02d}/").add("SP", str(R.randint(1, 12)))
            .add("KW", keywords(1, 2)).abstract(english_abstract()[:2]),
            lambda: Ref("UNPB").add("AU", people(1, 2)).add("TI", english_title(year)).add("PY", str(year))
            .add("N1", "Typescript in the county archive.").add("KW", keywords(1, 3))
            .abstract(english_abstract()),
        ])())

# --- sources.ris: the literature in other languages ------------------------------------

put("sources.ris",
    # German
    journal_article(year=1956, title="Die Überschwemmung von 1954 im Gedächtnis eines Dorfes",
                    authors=["Müller, Henrike", "Achterberg, Pieter"], journal="Zeitschrift für Flusslandschaften",
                    kw=["Hochwasser", "Erinnerung", "Dorfgeschichte"], lang_abstract=[
                        "Der Beitrag wertet Briefe, Tagebücher und Gespräche mit Zeitzeugen aus.",
                        "Er zeigt, wie das Dorf die Ereignisse des Frühjahrs 1954 deutete",
                        "und welche Schutzmaßnahmen danach gefordert wurden.",
                    ]).add("LA", "German"),
    journal_article(year=1999, title="Grundwasserneubildung unter Grünland und Acker im Vergleich",
                    authors=["Müller, Henrike", "Strand, Nils"], journal="Zeitschrift für Flusslandschaften",
                    kw=["Grundwasser", "Landnutzung"], lang_abstract=[
                        "Lysimetermessungen über zwölf Jahre zeigen deutliche Unterschiede zwischen den Nutzungen.",
                        "Nach jeder ÜBERSCHWEMMUNG stieg die Neubildung unter Grünland stärker an als unter Acker.",
                    ]).add("LA", "German"),
    book(year=2003, title="Mühlen, Wehre und Gräben: Wasserbau im ländlichen Raum",
         authors=["Achterberg, Pieter"], lang="German", publisher=("Halden & Voss", "Hamburg"),
         kw=["Wasserbau", "Mühlen", "Kulturlandschaft"],
         abstract=["Eine Geschichte der kleinen Wasserbauten zwischen 1750 und 1950,",
                   "mit zahlreichen Karten und Plänen aus regionalen Archiven."]),
    # French
    journal_article(year=1988, title="L'évolution des prairies inondables de la basse vallée",
                    authors=["Delorme, Elena", "Baptiste, Clara"], journal="Revue de géographie fluviale",
                    kw=["prairies", "inondations"], lang_abstract=[
                        "À partir de cartes anciennes et de relevés de terrain, nous retraçons l'évolution des prairies.",
                        "Le drainage des années 1960 a réduit leur surface de moitié.",
                    ]).add("LA", "French"),
    book(year=2014, title="Les castors et la rivière : une histoire d'aménagements",
         authors=["Baptiste, Clara"], lang="French", publisher=("Éditions du Bassin", "Lyon"), kw=["castors", "rivières"],
         abstract=["Un essai sur le retour des castors et sur ce que leurs barrages changent aux rivières.",
                   "L'auteure s'appuie sur dix ans d'observations."]),
    # Spanish
    journal_article(year=2010, title="Acequias y paisaje: el riego tradicional en un valle de montaña",
                    authors=["Núñez, Rocío", "Ibarra, Lucía"], journal="Revista de Paisajes Fluviales",
                    kw=["riego", "paisaje", "historia ambiental"], lang_abstract=[
                        "Estudiamos una red de acequias mediante fuentes de archivo y entrevistas.",
                        "La red sigue funcionando gracias a normas comunales muy antiguas.",
                    ]).add("LA", "Spanish"),
    chapter(year=2017, title="El río como frontera: conflictos por el agua en el siglo XIX",
            authors=["Villanueva, Mateo", "Núñez, Rocío"], book_title="Historia del agua en la península",
            editors=["Sandoval, Lucía"], abstract=[
                "El capítulo reconstruye los pleitos entre dos pueblos por el uso del río.",
                "Los acuerdos de 1852 siguieron vigentes casi un siglo.",
            ]).add("LA", "Spanish"),
    # Polish
    journal_article(year=1974, title="Zmiany koryta rzeki w XIX i XX wieku na podstawie map",
                    authors=["Łukasiewicz, Marta B.", "Ostrowicz, Tomas"], journal="Przegląd Geografii Rzek",
                    kw=["koryto rzeki", "mapy historyczne"], lang_abstract=[
                        "Porównanie map z lat 1830-1970 pokazuje skrócenie biegu rzeki o jedną piątą.",
                        "Największe zmiany nastąpiły po regulacji w latach dwudziestych.",
                    ]).add("LA", "Polish"),
    book(year=2005, title="Torfowiska północnej Polski: stan i ochrona",
         authors=["Łukasiewicz, Marta B."], lang="Polish", publisher=("Wydawnictwo Nadrzeczne", "Kraków"),
         kw=["torfowiska", "ochrona przyrody"],
         abstract=["Przegląd stanu torfowisk oraz propozycje ich ochrony i odtwarzania."]),
    # Greek
    journal_article(year=2002, title="Η υδρολογία των παράκτιων λιμνοθαλασσών",
                    authors=["Καραγιάννη, Ειρήνη", "Petrakis, Elena"], journal="Γεωγραφικά Χρονικά",
                    kw=["λιμνοθάλασσες", "αλατότητα"], lang_abstract=[
                        "Μελετάμε την ανταλλαγή νερού ανάμεσα στη θάλασσα και τις λιμνοθάλασσες.",
                        "Η αλατότητα μεταβάλλεται έντονα ανάμεσα στις εποχές.",
                    ]).add("LA", "Greek"),
    journal_article(year=2015, title="Ιστορικοί χάρτες και αλλαγές στις όχθες του ποταμού",
                    authors=["Petrakis, Elena", "Καραγιάννη, Ειρήνη"], journal="Γεωγραφικά Χρονικά",
                    kw=["χάρτες", "ποτάμια"], lang_abstract=[
                        "Συγκρίνουμε χάρτες τριών αιώνων με σύγχρονες αεροφωτογραφίες.",
                        "Η υδρολογία της λεκάνης άλλαξε μετά την κατασκευή του φράγματος.",
                    ]).add("LA", "Greek"),
    # Russian
    journal_article(year=1968, title="Ледовые заторы на северных реках и их последствия",
                    authors=["Белоусов, Игорь", "Kovalenko, Nadia"], journal="Вопросы гидрологии суши",
                    kw=["ледовые заторы", "наводнения"], lang_abstract=[
                        "Рассмотрены заторы льда за тридцать лет наблюдений.",
                        "Наибольший ущерб приходится на весенние паводки в нижнем течении.",
                    ]).add("LA", "Russian"),
    book(year=1990, title="Болота и осушение: опыт северо-запада",
         authors=["Белоусов, Игорь"], lang="Russian", publisher=("Northmoor Books", "Bergen"), kw=["болота", "осушение"],
         abstract=["Обзор осушительных работ и их влияния на болота северо-запада."]),
    # Japanese
    journal_article(year=2012, title="扇状地における地下水涵養の長期観測",
                    authors=["高瀬, 美咲", "Quist, Emeka"], journal="河川景観研究",
                    kw=["地下水", "扇状地"], lang_abstract=[
                        "扇状地の観測井で二十年間の水位を記録した。",
                        "涵養量は土地利用の変化に強く影響される。",
                    ]).add("LA", "Japanese"),
    chapter(year=2020, title="水田とため池の歴史", authors=["高瀬, 美咲"], book_title="日本の水環境史",
            editors=["Ranasinghe, Amara"], abstract=[
                "ため池と水田の関係を江戸時代から現代までたどる。",
            ]).add("LA", "Japanese"),
)
for _ in range(25):
    put("sources.ris",
        R.choice([lambda: journal_article(), lambda: book(), lambda: chapter(ty=R.choice(["CHAP", "ECHAP"]))])())

# --- reading-group.ris: the language reading group ----------------------------------------

LING_TOPICS = [
    "vowel length", "word order", "loanwords", "place names", "river names", "dialect boundaries",
    "stress placement", "case marking", "relative clauses", "sound change", "naming practices", "evidentiality",
]
LING_FORMS = [
    "{t} in northern dialects", "A corpus study of {t}", "{T} and language contact",
    "Rethinking {t}", "The history of {t} in three languages", "{T}: a typological survey",
]

put("reading-group.ris",
    book(year=1972, title="Palimpsest landscapes and the memory of drainage", subject="drained landscapes",
         authors=["Hargreave, Anna", "Eriksdottir, Sigrid"]),
    book(ty="SER", year=1995, title="Studies in river names", authors=["Oyelaran, Kofi", "Marchetti, Clara"],
         kw=["linguistics", "river names"], abstract=[
             "Twelve studies of river names in northern Europe, from the oldest records to modern maps.",
             "Several chapters trace how names moved between languages.",
         ])
    .add("ED", ["Oyelaran, Kofi"]).add("T3", "Onomastic Series"),
    book(ty="EDBOOK", year=2009, title="Words for water: essays in lexical history",
         authors=["Dvořák, Kateřina", "Ødegård, Sigrid"], kw=["linguistics", "lexicon"], abstract=[
             "Essays on the words that languages use for streams, marshes, fords and floods,",
             "and on how those words changed as the land was drained.",
         ]).add("ED", ["Dvořák, Kateřina"]),
    chapter(ty="ECHAP", year=2009, title="Why rivers keep their names", authors=["Ødegård, Sigrid"],
            book_title="Words for water: essays in lexical history", editors=["Dvořák, Kateřina"],
            abstract=["River names outlast the languages that gave them; the chapter asks why."]),
)
for _ in range(21):
    while True:
        t = R.choice(LING_TOPICS)
        title = R.choice(LING_FORMS).format(t=t, T=cap(t))
        if title not in USED_TITLES:
            USED_TITLES.add(title)
            break
    year = R.randint(1955, 2025)
    kind = R.choice(["JOUR", "BOOK", "CHAP"])
    if kind == "JOUR":
        r = journal_article(year=year, title=title, journal=R.choice(
            ["Journal of Northern Linguistics", "Names and Places", "Language Change Quarterly"]),
            kw=["linguistics", t], lang_abstract=[
                f"This paper looks at {t} using material from {R.choice(['field recordings', 'old grammars', 'a new corpus', 'place-name surveys'])}.",
                f"We find that {R.choice(['the older pattern survives in rural speech', 'contact explains most of the variation', 'the change began earlier than assumed', 'spelling hides much of the variation'])}.",
            ])
    elif kind == "BOOK":
        r = book(year=year, title=title, kw=["linguistics", t],
                 abstract=[f"A book-length treatment of {t}, written for students."])
    else:
        r = chapter(year=year, title=title,
                    book_title="Handbook of " + R.choice(["historical", "contact", "field"]) + " linguistics",
                    abstract=[f"An overview of research on {t}, with a list of open questions."])
    put("reading-group.ris", r)

# --- general.ris: the remaining kinds, in the References folder ------------------------------

put("general.ris",
    Ref("MGZN").add("AU", ["Kerrigan, Owen"]).add("TI", "Why the meadows flood every spring")
    .add("T2", "Countryside Monthly").add("PY", "2013/04//").add("VL", "58").add("IS", "4").add("SP", "22").add("EP", "27")
    .add("KW", ["floodplains"]).abstract(["A popular account of floodplain hydrology for walkers and farmers."]),
    Ref("MGZN").add("AU", ["Lyle, Greta"]).add("TI", "Rivers & roads: a weekend on the old towpath")
    .add("T2", "Countryside Monthly").add("PY", "2017").add("VL", "62").add("IS", "8").add("SP", "40").add("EP", "44")
    .add("KW", ["landscape"]).abstract(["A walk along the towpath with notes on the locks and mills."]),
    Ref("PAT").add("AU", ["Kowalczyk, Jonas", "Ferreira, Rafael"]).add("TI", "Floating sediment trap with tilting funnel")
    .add("PY", "2015").add("IS", "EP 2 555 123").add("CY", "European Patent Office")
    .add("KW", ["sediment", "field methods"]).abstract([
        "A trap whose funnel tilts with the current so that it samples at a fixed angle to the flow.",
    ]),
    Ref("VIDEO").add("AU", ["Brennan, Saoirse"]).add("TI", "The last sluice keeper")
    .add("PY", "2006").add("PB", "Wend Valley Films").add("M3", "Documentary film, 48 min")
    .add("KW", ["environmental history"]).abstract(["A film about the sluice house and the family that kept it."]),
    Ref("MPCT").add("AU", ["Duvall, Owen"]).add("TI", "High water")
    .add("PY", "1961").add("PB", "Northern Film Unit").add("M3", "Motion picture, 22 min")
    .add("KW", ["floodplains"]).abstract(["A short film of the spring flood of 1961 shot from the church tower."]),
    Ref("ELEC").add("AU", ["Halvorsen, Ingrid"]).add("TI", "Wend gauging station: daily levels since 1921")
    .add("PY", "2023").add("UR", "https://example.org/data/wend-levels").add("Y2", "2024/01/15/")
    .add("KW", ["monitoring", "hydrology"]).abstract(["Daily levels digitised from the sluice logbooks and the modern gauge."]),
    Ref("WEB").add("AU", ["Rautio, Nadia"]).add("TI", "A field guide to beaver signs")
    .add("PY", "2020").add("UR", "https://example.org/guides/beaver-signs")
    .add("KW", ["ecology"]).abstract(["Photographs of cuttings, dams, lodges and canals, with notes on how old they are."]),
    Ref("GEN").add("AU", ["Pell, Jonas", "Sandoval, Lucía"]).add("TI", "Glossary of drainage terms")
    .add("PY", "1999").add("PB", "Riverbank Academic Press").add("KW", ["water management"])
    .abstract(["Three hundred terms with short definitions and their older spellings."]),
    journal_article(ty="JOUR", year=1950, title="On the measurement of bank erosion with iron pins", subject="bank erosion",
                    authors=["Abernethy, Joseph R."], journal="Northern Geography"),
    journal_article(ty="JOUR", year=2025, title="Lake-level change in boreal peatlands since 1950", subject="lake-level change",
                    authors=["Rautio, Nadia", "Łukasiewicz, Marta B.", "Ødegård, Sigrid"], journal="Freshwater Records"),
)
for _ in range(15):
    put("general.ris", R.choice([lambda: journal_article(), lambda: book(), lambda: chapter()])())


# --- Output and checks ------------------------------------------------------------------------

COUNTED = {"palimpsest": 3, "überschwemmung": 2, "υδρολογία": 2}


def main():
    total = 0
    for name, refs in FILES.items():
        text = "\n".join(r.text() for r in refs)
        with open(os.path.join(HERE, "ris", name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        total += len(refs)
    # The counted words: each in exactly as many records as expected.tsv says.
    for word, want in COUNTED.items():
        have = sum(1 for refs in FILES.values() for r in refs
                   if any(v and word in v.lower() for _, v in r.lines))
        if have != want:
            sys.exit(f"make_ris.py: '{word}' is in {have} records, expected {want}")
    print(f"{total} references in {len(FILES)} files")


main()
