/* The sample's categories, made before the import so that the categories
   the import gives its references exist: a tree two levels deep in the
   categories folder "Subject headings". The top-level categories are
   topics ("Topic Type", type number 1); Ecology and Linguistics carry
   colour marks (green and blue). Stamps as the categories window leaves
   them: Created_by "Sample", Date_created today; Parent_order is the digits
   of the absolute Parent followed by those of Cat_order.

   Ecology (G)            Freshwater, Soil
   History of science     Archival sources, Instruments
   Linguistics (B)        Phonology, River names
   Methods                Fieldwork, Statistics */

INSERT INTO category (Category, Parent, Definition, Other_names, Created_by, Date_created, Cat_mark, Folder_ID, Folder, Cat_order, Cat_type, Parent_order, Deleted, Cat_type_ID)
  SELECT 'Ecology', -1, 'Living things and their surroundings: plants, animals and habitats of rivers and wetlands.',
         'Environment', 'Sample', CURRENT_DATE, 'G', Folder_ID, Folder, 1, 'Topic Type', 11, '', 1
  FROM folder WHERE Folder = 'Subject headings' AND Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Other_names, Created_by, Date_created, Cat_mark, Folder_ID, Folder, Cat_order, Cat_type, Parent_order, Deleted, Cat_type_ID)
  SELECT 'History of science', -1, 'How knowledge of rivers and land was gathered, measured and written down.',
         '', 'Sample', CURRENT_DATE, '', Folder_ID, Folder, 2, 'Topic Type', 12, '', 1
  FROM folder WHERE Folder = 'Subject headings' AND Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Other_names, Created_by, Date_created, Cat_mark, Folder_ID, Folder, Cat_order, Cat_type, Parent_order, Deleted, Cat_type_ID)
  SELECT 'Linguistics', -1, 'Language, names and words, the themes of the reading group.',
         'Language studies', 'Sample', CURRENT_DATE, 'B', Folder_ID, Folder, 3, 'Topic Type', 13, '', 1
  FROM folder WHERE Folder = 'Subject headings' AND Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Other_names, Created_by, Date_created, Cat_mark, Folder_ID, Folder, Cat_order, Cat_type, Parent_order, Deleted, Cat_type_ID)
  SELECT 'Methods', -1, 'How the thesis collects and handles its evidence.',
         '', 'Sample', CURRENT_DATE, '', Folder_ID, Folder, 4, 'Topic Type', 14, '', 1
  FROM folder WHERE Folder = 'Subject headings' AND Fld_type = 'Categories';

INSERT INTO category (Category, Parent, Definition, Created_by, Date_created, Folder_ID, Folder, Cat_order, Parent_order, Deleted)
  SELECT 'Freshwater', c.Category_ID, 'Rivers, lakes, ponds and their life.', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, 1,
         CAST(CAST(c.Category_ID AS CHAR(10)) + '1' AS INTEGER), ''
  FROM category c, folder f WHERE c.Category = 'Ecology' AND f.Folder = 'Subject headings' AND f.Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Created_by, Date_created, Folder_ID, Folder, Cat_order, Parent_order, Deleted)
  SELECT 'Soil', c.Category_ID, 'Soils of floodplains, fens and fields.', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, 2,
         CAST(CAST(c.Category_ID AS CHAR(10)) + '2' AS INTEGER), ''
  FROM category c, folder f WHERE c.Category = 'Ecology' AND f.Folder = 'Subject headings' AND f.Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Created_by, Date_created, Folder_ID, Folder, Cat_order, Parent_order, Deleted)
  SELECT 'Archival sources', c.Category_ID, 'Logbooks, letters, newspapers and maps kept in archives.', 'Sample', CURRENT_DATE,
         f.Folder_ID, f.Folder, 1, CAST(CAST(c.Category_ID AS CHAR(10)) + '1' AS INTEGER), ''
  FROM category c, folder f WHERE c.Category = 'History of science' AND f.Folder = 'Subject headings' AND f.Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Created_by, Date_created, Folder_ID, Folder, Cat_order, Parent_order, Deleted)
  SELECT 'Instruments', c.Category_ID, 'Gauges, loggers and survey tools.', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, 2,
         CAST(CAST(c.Category_ID AS CHAR(10)) + '2' AS INTEGER), ''
  FROM category c, folder f WHERE c.Category = 'History of science' AND f.Folder = 'Subject headings' AND f.Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Created_by, Date_created, Folder_ID, Folder, Cat_order, Parent_order, Deleted)
  SELECT 'Phonology', c.Category_ID, 'The sound systems of languages.', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, 1,
         CAST(CAST(c.Category_ID AS CHAR(10)) + '1' AS INTEGER), ''
  FROM category c, folder f WHERE c.Category = 'Linguistics' AND f.Folder = 'Subject headings' AND f.Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Created_by, Date_created, Folder_ID, Folder, Cat_order, Parent_order, Deleted)
  SELECT 'River names', c.Category_ID, 'Names of rivers and streams and their history.', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, 2,
         CAST(CAST(c.Category_ID AS CHAR(10)) + '2' AS INTEGER), ''
  FROM category c, folder f WHERE c.Category = 'Linguistics' AND f.Folder = 'Subject headings' AND f.Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Created_by, Date_created, Folder_ID, Folder, Cat_order, Parent_order, Deleted)
  SELECT 'Fieldwork', c.Category_ID, 'Work done outdoors: surveys, coring, sampling.', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, 1,
         CAST(CAST(c.Category_ID AS CHAR(10)) + '1' AS INTEGER), ''
  FROM category c, folder f WHERE c.Category = 'Methods' AND f.Folder = 'Subject headings' AND f.Fld_type = 'Categories';
INSERT INTO category (Category, Parent, Definition, Created_by, Date_created, Folder_ID, Folder, Cat_order, Parent_order, Deleted)
  SELECT 'Statistics', c.Category_ID, 'Counting, estimating and testing.', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, 2,
         CAST(CAST(c.Category_ID AS CHAR(10)) + '2' AS INTEGER), ''
  FROM category c, folder f WHERE c.Category = 'Methods' AND f.Folder = 'Subject headings' AND f.Fld_type = 'Categories';
