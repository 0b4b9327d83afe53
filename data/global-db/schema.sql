/* The global database (Global/): tables shared by every user database and
   read by the desktop program, the web server and the companion. */

/* ini: the user settings, one row per key. Programs reach the value as the
   row's second field, never by name. */
CREATE TABLE ini (ini_key CHAR(60), ini_value CHAR(250), PRIMARY KEY (ini_key))
