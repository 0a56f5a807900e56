#!/usr/bin/env python3
"""The demo-data generator against the test server: its output loads into a
database made from db/schema.sql, holds every case the demo, the tests and the
benchmarks rely on, keeps every text byte for byte, and the same options give
the same output. Connection settings come from the VANTOREL_DB_* environment
that the test command sets."""

import json
import os
import re
import subprocess
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
GENERATOR = ROOT / 'tools' / 'gen_demo_data.py'
WORDS = json.loads((ROOT / 'tools' / 'demo_data.json').read_text(encoding='utf-8'))

# The board's and the waiting list's service orders.
OPEN_SERVICE = ("p.tipoos='S' and p.status in ('I','A') and p.dtfatura is null "
                "and p.tipopedido<>'C' and p.tipopedido<>'O'")
TABLES = ['cadempresa', 'cadmoeda', 'cadespecialidade', 'cadbox', 'cadfunc', 'cadperfil',
          'cadusuario', 'cadprod', 'cadcliente', 'pedido', 'problemaitens', 'pedidoitens',
          'solicitacaoitens', 'tecnicos']


def generate(*options):
    return subprocess.run([sys.executable, str(GENERATOR), *options], check=True,
                          stdout=subprocess.PIPE).stdout


class Client:
    """The mariadb command-line client on one database of the test server."""

    def __init__(self, database):
        env = os.environ
        if 'VANTOREL_DB_PORT' not in env or 'VANTOREL_DB_PASSWORD' not in env:
            raise RuntimeError('no test database server: VANTOREL_DB_PORT / VANTOREL_DB_PASSWORD '
                               'are not set (run the tests through ./run-tests)')
        self.database = database
        self.cmd = ['mariadb', '--no-defaults', '--default-character-set=utf8mb4',
                    '-h' + env.get('VANTOREL_DB_HOST', '127.0.0.1'),
                    '-P' + env['VANTOREL_DB_PORT'], '-u' + env.get('VANTOREL_DB_USER', 'root')]
        self.env = dict(env, MYSQL_PWD=env['VANTOREL_DB_PASSWORD'])

    def run(self, sql=None, stdin=None, database=True):
        cmd = self.cmd + ['-N', '-B'] + ([self.database] if database else [])
        if sql is not None:
            cmd += ['-e', sql]
        res = subprocess.run(cmd, input=stdin, env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        if res.returncode != 0:
            raise AssertionError('mariadb failed: %s' % res.stderr.decode(errors='replace'))
        return [line.split('\t') for line in res.stdout.decode().splitlines()]

    def value(self, sql):
        return self.run(sql)[0][0]

    def texts(self, sql):
        """The first column of every row, as the server holds it (sent as hex, so
        that line breaks, tabs and backslashes come back untouched)."""
        return [None if r[0] == 'NULL' else bytes.fromhex(r[0]).decode()
                for r in self.run(sql)]

    def counts(self):
        return dict(self.run(' union all '.join(
            "select '%s', count(*) from %s" % (t, t) for t in TABLES)))


class DemoDataTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.db = Client('tst_demo_data_%d' % os.getpid())
        cls.db.run('DROP DATABASE IF EXISTS %s; CREATE DATABASE %s CHARACTER SET utf8mb4'
                   % (cls.db.database, cls.db.database), database=False)
        cls.db.run(stdin=(ROOT / 'db' / 'schema.sql').read_bytes())
        # Dates are relative to --today; take the server's day so that the
        # checks against current_date hold.
        cls.today = cls.db.value('select current_date')
        cls.sql = generate('--today', cls.today)
        cls.db.run(stdin=cls.sql)

    @classmethod
    def tearDownClass(cls):
        cls.db.run('DROP DATABASE IF EXISTS %s' % cls.db.database, database=False)

    def check_all(self, cases):
        for label, sql, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.db.value(sql), expected, sql)

    def test_board_and_waiting_list_sizes(self):
        board = int(self.db.value('select count(*) from pedido p join cadcliente c '
                                  'on c.codcli=p.codcli where %s and p.codfuncTecnico>0'
                                  % OPEN_SERVICE))
        waiting = int(self.db.value("select count(*) from pedido p join cadcliente c "
                                    "on c.codcli=p.codcli where %s and p.codfuncTecnico=0 "
                                    "and p.placa like '%%'" % OPEN_SERVICE))
        self.assertTrue(10 <= board <= 20, board)
        self.assertTrue(10 <= waiting <= 20, waiting)
        for tech in (1, 2, 3):
            with self.subTest(employee=tech):
                self.assertGreater(int(self.db.value(
                    'select count(*) from pedido p where %s and p.codfuncTecnico=%d'
                    % (OPEN_SERVICE, tech))), 0)

    def test_order_variants(self):
        statuses = {r[0] for r in self.db.run(
            "select distinct status from pedido where tipoos='S' and status is not null")}
        self.assertLessEqual(set('IAOPREF'), statuses)
        kinds = {r[0] for r in self.db.run(
            "select distinct tipopedido from pedido where tipoos='S'")}
        self.assertLessEqual(set('IBEOC'), kinds)
        self.check_all([
            ('orders that are not service orders',
             "select count(*)>0 from pedido where tipoos is null or tipoos<>'S'", '1'),
            ('technician NULL, 0 and above 0',
             "select sum(codfuncTecnico is null)>0 and sum(codfuncTecnico=0)>0 "
             "and sum(codfuncTecnico>0)>0 from pedido where tipoos='S'", '1'),
            ('promised yesterday, today, later and NULL on the board',
             "select sum(dtprevisao=current_date-interval 1 day)>0 "
             "and sum(dtprevisao=current_date)>0 and sum(dtprevisao>current_date)>0 "
             "and sum(dtprevisao is null)>0 from pedido p where " + OPEN_SERVICE +
             " and p.codfuncTecnico>0", '1'),
            ('both plate forms and short plates',
             "select sum(placa regexp '^[A-Z]{3}-[0-9]{4}$')>0 "
             "and sum(placa regexp '^[A-Z]{3}[0-9][A-Z][0-9]{2}$')>0 "
             "and sum(length(placa)<=3)>0 from pedido", '1'),
            ('board vehicles with earlier service orders',
             "select count(*)>0 from pedido p where " + OPEN_SERVICE +
             " and p.codfuncTecnico>0 and length(p.placa)>3 and exists (select 1 from "
             "pedido h where h.placa=p.placa and h.numped<>p.numped)", '1'),
            ('tecnicos rows', 'select count(*)>0 from tecnicos', '1'),
        ])

    def test_items_products_and_requests(self):
        self.check_all([
            ('problem items in every repair state',
             "select sum(status='A' and dtinicio is null)>0 and sum(status='M' and dtinicio is "
             "not null and dtfim is null)>0 and sum(status='F' and dtfim is not null)>0 "
             "and sum(status is null)>0 from problemaitens", '1'),
            ('item lines with employee set, 0 and NULL; impresso N and S; fractions',
             "select sum(codfunc>0)>0 and sum(codfunc=0)>0 and sum(codfunc is null)>0 "
             "and sum(impresso='N')>0 and sum(impresso='S')>0 and sum(qt<>floor(qt))>0 "
             "and sum(codproblema is null)>0 from pedidoitens", '1'),
            ('item lines only name existing employees',
             "select count(*) from pedidoitens i where i.codfunc>0 and not exists "
             "(select 1 from cadfunc f where f.codfunc=i.codfunc)", '0'),
            ('products and services, excluded, without stock, without price',
             "select sum(revenda='S')>0 and sum(revenda='N')>0 and sum(excluido='S')>0 "
             "and sum(qtestoque=0)>0 and sum(punit is null)>0 "
             "and sum(length(ean13)=13)>0 from cadprod", '1'),
            ('parts requests pending, approved and refused',
             "select sum(status='P')>0 and sum(status='A' and codusurApv is not null)>0 "
             "and sum(status='R')>0 from solicitacaoitens", '1'),
            ('pending requests carry a price',
             'select count(*) from solicitacaoitens where ptabela is null', '0'),
            ('MARIA has a box without speciality',
             'select ifnull(b.codespecialidade,0) from cadfunc f join cadbox b '
             'on b.codbox=f.CodBox where f.codfunc=2', '0'),
            ('PEDRO has no box', 'select CodBox is null from cadfunc where codfunc=3', '1'),
        ])

    def test_texts_arrive_byte_for_byte(self):
        problems = self.db.texts('select distinct hex(descricao) from problemaitens')
        self.assertLessEqual(set(problems), set(WORDS['problems']))
        self.assertTrue(any("'" in p for p in problems))
        self.assertTrue(any('\r\n' in p for p in problems))
        self.assertTrue(any('\n' in p and '\r\n' not in p for p in problems))
        self.assertTrue(any(t.startswith('SUPORTE DO MOTOR LD\\LE ') for t in
                            self.db.texts('select hex(descricao) from cadprod')))
        self.assertEqual(self.db.texts('select hex(descricao) from cadbox where codbox=1'),
                         ["Box D'Água Elétrica"])
        self.assertEqual(self.db.texts('select hex(ifnull(Apelido, fantasia)) from cadempresa'),
                         [WORDS['company'][2]])
        self.assertLessEqual(set(self.db.texts('select distinct hex(obs) from cadcliente '
                                               'where obs is not null')),
                             set(WORDS['client_obs']))
        self.assertGreater(int(self.db.value(
            "select count(*) from cadcliente where cliente like '%ã%' or cliente like '%ç%' "
            "or cliente like '%ô%'")), 0)

    def test_demo_users(self):
        # What the login checks: user, profile, employee and status; the same
        # users and passwords as tools/README.md lists.
        loaded = self.db.run("select u.codusur, hex(u.login), hex(u.senha), "
                             "ifnull(u.codfunc,'NULL'), u.status from cadusuario u "
                             "join cadperfil p on p.codperfil=u.perfil order by u.codusur")
        loaded = [(int(c), bytes.fromhex(l).decode(), bytes.fromhex(s).decode(), f, st)
                  for c, l, s, f, st in loaded]
        expected = [(u[0], u[1], u[2], 'NULL' if u[5] is None else str(u[5]), u[6])
                    for u in WORDS['users']]
        self.assertEqual(loaded, expected)
        readme = (ROOT / 'tools' / 'README.md').read_text(encoding='utf-8')
        documented = [(int(m[0]), m[1], m[2], m[3]) for m in re.findall(
            r'^\| (\d+) \| (\w+) \| (\w+) \| (\w+) \|', readme, re.M)]
        self.assertEqual(documented, [row[:4] for row in expected])
        listed = generate('--list-users').decode()
        for code, login, password, _, _ in expected:
            self.assertRegex(listed, r'(?m)^%d +%s +%s ' % (code, login, password))

    def test_same_options_same_output(self):
        self.assertEqual(generate('--today', self.today), self.sql)
        self.assertNotEqual(generate('--today', self.today, '--seed', '2'), self.sql)

    def test_reset_reloads_over_old_data(self):
        before = self.db.counts()
        self.db.run(stdin=generate('--today', self.today, '--reset'))
        self.assertEqual(self.db.counts(), before)


if __name__ == '__main__':
    unittest.main(verbosity=2)
