#!/usr/bin/env python3
"""Demo data for the Vantorel workshop database, as SQL on stdout.

Plays the office side of the garage's management system; tools/README.md
says what it writes, its options and the demo users. The fixed rows (company,
boxes, employees, profiles, users) and the word lists are in demo_data.json
beside this file. The same options always give the same output.
"""

import argparse
import datetime
import json
import math
import os
import random
import sys
from pathlib import Path

WORDS = json.loads(Path(__file__).with_name('demo_data.json').read_text(encoding='utf-8'))
BATCH_ROWS = 1000

# The employees 1 to 11 are mechanics, 12 to 16 work in the office.
EMPLOYEES = WORDS['employees']
MECHANICS = [e[0] for e in EMPLOYEES if e[0] <= 11]
OFFICE = [12, 13, 14, 15]
ESTIMATORS = [12, 13]
BOX_OF = {e[0]: e[2] for e in EMPLOYEES}
PROFILE_FLAGS = WORDS['profile_flags']

# (codusur, login, senha, perfil, codcaixa, codfunc, status, note)
USERS = WORDS['users']
USER_OF_EMPLOYEE = {u[5]: u for u in USERS if u[5] is not None and u[6] == 'S'}
MECHANIC_USERS = [u for u in USERS if u[5] in MECHANICS and u[6] == 'S']
OFFICE_USERS = [USERS[10], USERS[12]]
STOCK_USER = USERS[11]

# Share of each order category. The first two are the board and the waiting
# list; the "trap" ones look open but stay off both views for one reason each.
CATEGORY_SHARES = [
    ('board', 12.5),
    ('waiting', 12.5),
    ('trap_no_tech', 1.0),      # codfuncTecnico NULL
    ('trap_invoiced', 1.0),     # dtfatura set
    ('trap_kind', 2.0),         # tipopedido C or O
    ('trap_no_status', 0.5),    # status NULL
    ('budget', 6.0),            # status O
    ('parts', 6.0),             # status P
    ('ready', 8.0),             # status R
    ('expired', 6.0),           # status F
    ('sale', 6.0),              # tipoos other than S
    ('delivered', 38.5),        # status E, takes what rounding leaves
]
TRAP_CATEGORIES = ['trap_no_tech', 'trap_invoiced', 'trap_kind', 'trap_no_status']
OPEN_CATEGORIES = {'board', 'waiting', 'trap_no_tech', 'trap_invoiced', 'trap_kind',
                   'trap_no_status', 'budget', 'parts', 'ready'}

NOT_STARTED = 'A'   # the office side's state of a problem item nobody has started
PLATE_LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
VIN_CHARS = 'ABCDEFGHJKLMNPRSTUVWXYZ0123456789'


# ---------------------------------------------------------------------------
# SQL literals. Text goes to the server as a hex literal with a character set
# introducer: the server reads the bytes as they are, so no value ever needs
# quoting or escaping, whatever it holds and whatever the session's sql_mode.
# ---------------------------------------------------------------------------

CHARSET = 'utf8mb4'   # the introducer and SET NAMES; the text is encoded as
ENCODING = 'utf-8'    # this Python codec


def q(text):
    """A text literal, or NULL."""
    if text is None:
        return 'NULL'
    return "_%s X'%s'" % (CHARSET, text.encode(ENCODING).hex())


def n(value):
    """A bare integer literal, or NULL."""
    return 'NULL' if value is None else str(value)


def money(value):
    return 'NULL' if value is None else '%.2f' % value


def qty(value):
    """A quantity without trailing zeros (1, 1.5, 0.25)."""
    if value is None:
        return 'NULL'
    text = '%.3f' % value
    return text.rstrip('0').rstrip('.')


def tlit(seconds):
    """A quoted TIME literal from seconds after midnight, or NULL."""
    if seconds is None:
        return 'NULL'
    return "'%02d:%02d:%02d'" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def tparse(text):
    h, m, s = (int(p) for p in text.split(':'))
    return h * 3600 + m * 60 + s


def apportion(total, weights):
    """Whole counts in the given proportions that add up to total exactly."""
    wsum = float(sum(weights))
    if total <= 0 or wsum <= 0:
        return [0] * len(weights)
    exact = [total * w / wsum for w in weights]
    counts = [int(math.floor(x)) for x in exact]
    rest = total - sum(counts)
    order = sorted(range(len(weights)), key=lambda i: (-(exact[i] - counts[i]), i))
    for i in order[:rest]:
        counts[i] += 1
    return counts


def spread(rng, count, weighted):
    """count values in the weights' proportions, each present when count allows, shuffled.

    Used where the demo must show every variant (statuses, kinds, promised
    dates) even at small sizes, which plain random draws do not guarantee."""
    values = [v for v, _ in weighted]
    counts = apportion(count, [w for _, w in weighted])
    if count >= len(values):
        for i, c in enumerate(counts):
            if c == 0:
                j = max(range(len(counts)), key=lambda k: (counts[k], -k))
                counts[j] -= 1
                counts[i] = 1
    out = [v for v, c in zip(values, counts) for _ in range(c)]
    rng.shuffle(out)
    return out


def ean13(rng):
    digits = [7, 8, 9] + [rng.randrange(10) for _ in range(9)]
    total = sum(d * (3 if i % 2 else 1) for i, d in enumerate(digits))
    digits.append((10 - total % 10) % 10)
    return ''.join(map(str, digits))

# ---------------------------------------------------------------------------
# The generator
# ---------------------------------------------------------------------------

class Tables:
    """Rows per table, each row already a tuple of SQL literals."""

    ORDER = ['cadempresa', 'cadmoeda', 'cadespecialidade', 'cadbox', 'cadfunc', 'cadperfil',
             'cadusuario', 'cadprod', 'cadcliente', 'pedido', 'problemaitens', 'pedidoitens',
             'solicitacaoitens', 'tecnicos']

    COLUMNS = {
        'cadempresa': ['codempresa', 'Apelido', 'fantasia'],
        'cadmoeda': ['codmoeda', 'moeda'],
        'cadespecialidade': ['codespecialidade', 'especialidade'],
        'cadbox': ['codbox', 'descricao', 'codespecialidade'],
        'cadfunc': ['codfunc', 'nome', 'CodBox'],
        'cadperfil': ['codperfil', 'nomeperfil'] + PROFILE_FLAGS,
        'cadusuario': ['codusur', 'login', 'senha', 'perfil', 'codcaixa', 'codfunc', 'status'],
        'cadprod': ['codprod', 'descricao', 'referencia', 'codfabricante', 'ean13', 'und',
                    'revenda', 'excluido', 'qtestoque', 'punit', 'dtultvenda', 'pcusto',
                    'vlmenorpreco', 'percomis', 'TipoFracionamento', 'PerComissExt',
                    'prconcorrente', 'iss', 'percipi', 'perinss', 'percsll', 'perirpj',
                    'percofins', 'percdebpiscofins', 'percustoop', 'vlcustooperacional',
                    'percdebicms', 'vldebicms', 'vlcomissao', 'codfunc', 'vlfixComissao',
                    'codsecao'],
        'cadcliente': ['codcli', 'cliente', 'obs'],
        'pedido': ['numped', 'codcli', 'tipoos', 'tipopedido', 'status', 'osgarantia',
                   'codGarantia', 'dtpedido', 'HrPedido', 'dtprevisao', 'HrPrevEntrega',
                   'dtfatura', 'placa', 'marca', 'modelo', 'ano', 'cor', 'numchassi',
                   'kilometragem', 'codfunc', 'codfuncTecnico', 'codfuncOrcamento', 'codmoeda',
                   'vlliquido', 'vltotal', 'Estatistica', 'obsinterna', 'funcfechaos',
                   'funcreabreos', 'dtconclusaoos', 'usuarioaguardaretirada',
                   'codusuarioaguadaretirarada', 'codfuncfechaos', 'chamarcliente'],
        'problemaitens': ['codproblema', 'numped', 'descricao', 'ObsMecanico', 'UsurObs',
                          'CodUsurObs', 'status', 'dtinicio', 'hrinicio', 'codusur', 'usuario',
                          'codbox', 'dtfim', 'hrfim', 'codusurFim', 'usuarioFim'],
        'pedidoitens': ['coditem', 'numped', 'codprod', 'codcli', 'codproblema', 'qt', 'punit',
                        'ptabela', 'vldesc', 'vlliq', 'codfunc', 'codbox', 'impresso',
                        'CodImpressora', 'vlcomissao', 'dtpagcomissao', 'dtpedido'],
        'solicitacaoitens': ['codsolicitacao', 'dtsolicitacao', 'hrsolicitacao', 'codusur',
                             'usuario', 'codprod', 'qt', 'ptabela', 'status', 'numped',
                             'codproblema', 'codbox', 'codusurApv', 'usuarioApv', 'dtApv',
                             'hrApv'],
        'tecnicos': ['codfunc', 'tipo', 'numped'],
    }

    # Tables the terminal writes on its own; emptied by --reset as well.
    TERMINAL_ONLY = ['log_sistema', 'imprimir']

    def __init__(self):
        self.rows = {name: [] for name in self.ORDER}



class Generator:
    def __init__(self, orders, products, clients, seed, today):
        self.n_orders = orders
        self.n_products = products
        self.n_clients = clients
        self.today = today
        self.rng = random.Random(seed)
        self.t = Tables()
        self._dates = {}

    # -- dates -------------------------------------------------------------

    def d(self, offset):
        """A quoted DATE literal for today + offset days, or NULL."""
        if offset is None:
            return 'NULL'
        lit = self._dates.get(offset)
        if lit is None:
            lit = "'%s'" % (self.today + datetime.timedelta(days=offset)).isoformat()
            self._dates[offset] = lit
        return lit

    def br_stamp(self, offset, seconds):
        day = self.today + datetime.timedelta(days=offset)
        return '%02d/%02d/%04d - %02d:%02d:%02d' % (day.day, day.month, day.year,
                                                   seconds // 3600, seconds // 60 % 60,
                                                   seconds % 60)

    def work_time(self, earliest=7 * 3600 + 30 * 60, latest=18 * 3600, day=None):
        """A time of day for a stamp; today's stamps fall before half past nine, so
        that the data looks recorded already at any hour the demo runs."""
        if day == 0:
            earliest, latest = 7 * 3600, 9 * 3600 + 30 * 60
        return self.rng.randint(earliest, latest)

    # -- fixed tables ------------------------------------------------------

    def fixed(self):
        """Rows that stay the same whatever the size, so the demo logins never move."""
        r = self.t.rows
        lit = lambda v: q(v) if isinstance(v, str) else n(v)
        r['cadempresa'].append(tuple(map(lit, WORDS['company'])))
        for table, key in (('cadmoeda', 'currencies'), ('cadespecialidade', 'specialities'),
                           ('cadbox', 'boxes'), ('cadfunc', 'employees')):
            r[table].extend(tuple(map(lit, row)) for row in WORDS[key])
        for code, name, flags in WORDS['profiles']:
            r['cadperfil'].append((n(code), q(name)) + tuple(map(q, flags)))
        r['cadusuario'].extend(tuple(map(lit, u[:7])) for u in USERS)

    # -- products and services --------------------------------------------

    def products(self):
        rng = self.rng
        total = self.n_products
        n_services = max(1, round(total * 0.2))
        n_parts = total - n_services
        kinds = ['N'] * n_services + ['S'] * n_parts
        rng.shuffle(kinds)
        # Marked rows, placed at random but always present at the default size.
        excluded = set(rng.sample(range(total), max(1, round(total * 0.05))))
        no_price = set(rng.sample(range(total), max(2, round(total * 0.015))))
        self.parts, self.services, self.priced = [], [], []
        self.in_use_parts, self.in_use_services = [], []
        self.price_of = {}
        seen_refs = set()
        made = {'S': 0, 'N': 0}
        for i in range(total):
            code = i + 1
            # The first rows of each kind go through the lists in order, so that
            # every name (apostrophes, quotes, the backslash) is there.
            nth = made[kinds[i]]
            made[kinds[i]] += 1
            if kinds[i] == 'S':
                base, unit, low, high, fitted = WORDS['parts'][nth] if nth < len(WORDS['parts']) \
                    else rng.choice(WORDS['parts'])
                maker = rng.choice(WORDS['part_makers'])
                desc = base
                if fitted:
                    desc += ' ' + rng.choice(WORDS['fitments'])
                desc = (desc + ' ' + maker)[:100]
                while True:
                    ref = '%s-%d' % (maker[:2], rng.randint(100, 99999))
                    if ref not in seen_refs:
                        seen_refs.add(ref)
                        break
                maker_code = rng.choice([
                    '%d %03d %03d %03d' % (rng.randint(0, 9), rng.randint(0, 999),
                                           rng.randint(0, 999), rng.randint(0, 999)),
                    '%s%d' % (rng.choice(['5U0', '52', '93', '77', '13']),
                              rng.randint(10000, 9999999)),
                    '%s-%04d' % (maker[:3], rng.randint(1, 9999)),
                ])
                barcode = None if rng.random() < 0.08 else ean13(rng)
                frac = unit in ('L', 'KG', 'M')
                if rng.random() < 0.12:
                    stock = 0.0
                elif rng.random() < 0.02:
                    stock = -float(rng.randint(1, 3))
                elif frac:
                    stock = rng.randint(1, 400) / 4.0
                else:
                    stock = float(rng.randint(1, 60))
                price = round(rng.uniform(low, high), 2)
                iss, section = 0.0, rng.randint(1, 8)
            else:
                base, unit, low, high = WORDS['services'][nth] if nth < len(WORDS['services']) \
                    else rng.choice(WORDS['services'])
                desc = base + rng.choice(WORDS['service_variants'])
                ref = 'SV%04d' % code
                maker_code = None
                barcode = None
                frac = unit == 'HR'
                stock = 0.0
                price = round(rng.uniform(low, high), 2)
                iss, section = 5.0, 9
            gone = i in excluded
            punit = None if i in no_price else price
            cost = round(price * rng.uniform(0.45, 0.7), 2)
            last_sale = None if rng.random() < 0.2 else -rng.randint(0, 400)
            self.t.rows['cadprod'].append((
                n(code), q(desc), q(ref), q(maker_code), q(barcode), q(unit), q(kinds[i]),
                q('S' if gone else 'N'), qty(stock), money(punit), self.d(last_sale),
                money(cost), money(round(price * 0.9, 2)), money(10.0 if kinds[i] == 'N' else 2.0),
                q('S' if frac else 'N'), '0', 'NULL', money(iss), money(0.0 if kinds[i] == 'N' else 5.0),
                '0', money(1.08), money(1.2), money(3.0), money(9.25), money(0.0), money(0.0),
                money(0.0 if kinds[i] == 'N' else 18.0), money(0.0), money(0.0), 'NULL', '0',
                n(section)))
            entry = (code, kinds[i], unit, price)
            self.price_of[code] = price
            (self.services if kinds[i] == 'N' else self.parts).append(entry)
            if not gone:
                (self.in_use_services if kinds[i] == 'N' else self.in_use_parts).append(entry)
            if punit is not None and not gone:
                self.priced.append(entry)
        for lst, fallback in ((self.in_use_parts, self.parts),
                              (self.in_use_services, self.services)):
            if not lst:
                lst.extend(fallback)
        if not self.parts:
            self.parts = self.services
            self.in_use_parts = self.in_use_services
        if not self.services:
            self.services = self.parts
            self.in_use_services = self.in_use_parts
        if not self.priced:
            self.priced = self.in_use_parts

    # -- clients and vehicles ---------------------------------------------

    def clients(self):
        rng = self.rng
        for code in range(1, self.n_clients + 1):
            if rng.random() < 0.07:
                name = '%s %s' % (rng.choice(WORDS['company_names']), rng.choice(WORDS['company_kinds']))
            else:
                given = WORDS['male_names'] if rng.random() < 0.55 else WORDS['female_names']
                parts = [rng.choice(given)]
                if rng.random() < 0.3:
                    second = rng.choice(given)
                    if second != parts[0]:
                        parts.append(second)
                family = rng.sample(WORDS['surnames'], 2 if rng.random() < 0.5 else 1)
                name = ' '.join(parts + family)
                if rng.random() < 0.25:
                    name = name.upper()
            obs = rng.choice(WORDS['client_obs']) if rng.random() < 0.25 else None
            self.t.rows['cadcliente'].append((n(code), q(name[:150]), q(obs)))

    def vehicles(self):
        rng = self.rng
        count = max(self.n_clients, int(math.ceil(self.n_clients * 1.15)))
        owners = list(range(1, self.n_clients + 1))
        owners += [rng.randint(1, self.n_clients) for _ in range(count - len(owners))]
        rng.shuffle(owners)
        make_weights = [m[2] for m in WORDS['makes']]
        plates = set()
        n_short = max(2, round(count * 0.015)) if count >= 20 else 0
        short_at = set(rng.sample(range(count), min(n_short, count)))
        self.veh = []
        this_year = self.today.year
        for i in range(count):
            if i in short_at:
                plate = WORDS['short_plates'][len(plates) % len(WORDS['short_plates'])]
            else:
                while True:
                    letters = ''.join(rng.choice(PLATE_LETTERS) for _ in range(3))
                    if rng.random() < 0.55:
                        plate = '%s-%04d' % (letters, rng.randint(0, 9999))
                    else:
                        plate = '%s%d%s%02d' % (letters, rng.randint(0, 9),
                                                rng.choice(PLATE_LETTERS), rng.randint(0, 99))
                    if plate not in plates:
                        break
            plates.add(plate)
            make, wmi, _, models = rng.choices(WORDS['makes'], make_weights)[0]
            model = rng.choice(models)
            alt_model = model.split(' ')[0]
            year = max(1995, this_year + 1 - int(rng.expovariate(1 / 7.0)))
            colour = None if rng.random() < 0.03 else rng.choice(WORDS['colours'])
            if rng.random() < 0.05:
                chassis = None
            else:
                chassis = wmi + ''.join(rng.choice(VIN_CHARS) for _ in range(14))
            km = max(0, (this_year - year) * rng.randint(8000, 18000) + rng.randint(0, 9000))
            self.veh.append((plate, make, model, alt_model, year, colour, chassis,
                             owners[i], km))

    # -- orders ------------------------------------------------------------

    def category_list(self):
        rng = self.rng
        names = [c for c, _ in CATEGORY_SHARES]
        weights = dict(CATEGORY_SHARES)
        if self.n_orders > 2000:
            # A garage's long history: most orders were delivered long ago,
            # and only a couple of percent are open on the board or waiting.
            freed = weights['board'] + weights['waiting'] - 4.0
            weights['board'] = weights['waiting'] = 2.0
            weights['delivered'] += freed
        counts = dict(zip(names, apportion(self.n_orders, [weights[c] for c in names])))
        if self.n_orders >= 60:
            # Every trap present once at least, and both kinds C and O.
            mins = dict.fromkeys(TRAP_CATEGORIES, 1)
            mins['trap_kind'] = 2
            mins['sale'] = 2
            for name, low in mins.items():
                while counts[name] < low:
                    counts[name] += 1
                    counts['delivered'] -= 1
        cats = [c for c in names for _ in range(counts[c])]
        rng.shuffle(cats)
        return cats

    def promised(self, kind, entered):
        """(dtprevisao, dtpedido) offsets for a kind of promise."""
        rng = self.rng
        if kind == 'yesterday':
            return -1, min(entered, -1 - rng.randint(0, 3))
        if kind == 'today':
            return 0, entered
        if kind == 'later':
            return rng.randint(1, 7), entered
        return None, entered

    def open_entry(self):
        rng = self.rng
        return -rng.choices([0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 15],
                            [25, 20, 14, 10, 7, 6, 5, 4, 4, 3, 2])[0]

    def orders(self):
        rng = self.rng
        cats = self.category_list()
        by_cat = {}
        for idx, c in enumerate(cats):
            by_cat.setdefault(c, []).append(idx)

        drafts = [dict(cat=c) for c in cats]

        # Board and waiting list: every variant present, in the planned shares.
        for cat in ('board', 'waiting'):
            idxs = by_cat.get(cat, [])
            k = len(idxs)
            statuses = spread(rng, k, [('I', 55), ('A', 45)] if cat == 'board'
                              else [('I', 70), ('A', 30)])
            kinds = spread(rng, k, [('I', 50), ('E', 30), ('B', 20)])
            warranty = spread(rng, k, [('N', 75), ('S', 25)])
            promise = spread(rng, k, [('today', 35), ('later', 35), ('yesterday', 15),
                                      ('none', 15)])
            hours = spread(rng, k, [(h, 1) for h in WORDS['promise_times']])
            no_hour = spread(rng, k, [(False, 88), (True, 12)])
            for j, idx in enumerate(idxs):
                s = drafts[idx]
                s.update(status=statuses[j], kind=kinds[j], warranty=warranty[j])
                prev, entered = self.promised(promise[j], self.open_entry())
                s.update(entered=entered, promised=prev,
                         promised_at=None if no_hour[j] else tparse(hours[j]))
                if cat == 'board':
                    # Employees 1 to 3 are the demo logins: each holds board orders.
                    s['tech'] = (j % 3) + 1 if j < 6 else rng.choice(MECHANICS)
                else:
                    s['tech'] = 0

        kinds_co = ['C', 'O']
        for idx, draft in enumerate(drafts):
            if 'status' in draft:
                continue
            self.plan(draft, kinds_co)

        # Vehicles: an open order has a vehicle of its own; closed orders
        # reuse vehicles, which gives the open ones a history.
        pool = list(range(len(self.veh)))
        rng.shuffle(pool)
        open_idx = [i for i, s in enumerate(drafts) if s['cat'] in OPEN_CATEGORIES]
        closed_idx = [i for i, s in enumerate(drafts) if s['cat'] not in OPEN_CATEGORIES]
        pos = 0
        for i in open_idx:
            if pos < len(pool):
                drafts[i]['veh'] = pool[pos]
                pos += 1
            else:
                drafts[i]['veh'] = rng.randrange(len(self.veh))
        # A plate of three characters or less in the waiting list too.
        waiting = by_cat.get('waiting', [])
        shorts = [v for v in range(len(self.veh)) if len(self.veh[v][0]) <= 3]
        if waiting and shorts and all(len(self.veh[drafts[i]['veh']][0]) > 3 for i in waiting):
            drafts[waiting[0]]['veh'] = shorts[0]
        for i in closed_idx:
            if drafts[i]['cat'] == 'sale' and rng.random() < 0.7:
                drafts[i]['veh'] = None
            elif pos < len(pool):
                drafts[i]['veh'] = pool[pos]
                pos += 1
            else:
                drafts[i]['veh'] = rng.randrange(len(self.veh))
            if drafts[i]['veh'] is not None and rng.random() < 0.004:
                drafts[i]['no_plate'] = True

        for s in drafts:
            s['at'] = self.work_time(7 * 3600, 18 * 3600 + 30 * 60, day=s['entered'])

        # Order numbers follow the entry date and time, as the office hands them out.
        order = sorted(range(len(drafts)), key=lambda i: (drafts[i]['entered'], drafts[i]['at'], i))
        self.drafts = [drafts[i] for i in order]

    def plan(self, s, kinds_co):
        """States and dates of an order outside the board and the waiting list."""
        rng = self.rng
        cat = s['cat']
        s['kind'] = rng.choices(['I', 'E', 'B'], [60, 30, 10])[0]
        s['warranty'] = 'S' if rng.random() < 0.15 else 'N'
        s['entered'] = self.open_entry()
        prev, s['entered'] = self.promised(rng.choice(['today', 'later', 'yesterday', 'none']),
                                           s['entered'])
        s['promised'] = prev
        s['promised_at'] = tparse(rng.choice(WORDS['promise_times'])) if rng.random() < 0.9 else None
        if cat == 'trap_no_tech':
            s.update(status=rng.choice('IA'), tech=None)
        elif cat == 'trap_invoiced':
            s.update(status=rng.choice('IA'), tech=rng.choice(MECHANICS), invoiced=0)
        elif cat == 'trap_kind':
            s.update(status=rng.choice('IA'), kind=kinds_co[0], tech=rng.choice([0] + MECHANICS))
            kinds_co.reverse()
        elif cat == 'trap_no_status':
            s.update(status=None, tech=0)
        elif cat == 'budget':
            s.update(status='O', tech=rng.choice([0, 0, None] + MECHANICS),
                     kind=rng.choices(['O', 'I', 'E'], [40, 40, 20])[0])
        elif cat == 'parts':
            s.update(status='P', tech=rng.choice(MECHANICS))
            s['entered'] = min(s['entered'], -rng.randint(1, 10))
        elif cat == 'ready':
            s.update(status='R', tech=rng.choice(MECHANICS))
            s['entered'] = -rng.randint(1, 20)
            s['promised'] = min(0, s['entered'] + rng.randint(0, 5))
            if rng.random() < 0.3:
                s['invoiced'] = rng.randint(s['entered'], 0)
        else:
            # Closed orders reach three years back.
            s['entered'] = -rng.randint(2, 1100)
            s['promised'] = min(0, s['entered'] + rng.randint(0, 3))
            s['invoiced'] = min(0, s['entered'] + rng.randint(0, 6))
            if cat == 'delivered':
                s.update(status='E', tech=rng.choice(MECHANICS + [0]))
                if rng.random() < 0.02:
                    s['kind'] = 'C'
            elif cat == 'expired':
                s.update(status='F', tech=rng.choice(MECHANICS), warranty='S')
            else:  # sale: not a service order
                s.update(status=rng.choice(['E', 'E', 'F', 'I', 'A']),
                         tech=rng.choice([0, None] + MECHANICS), tipoos=rng.choice('VVVN'))
                if s['status'] in 'IA' and rng.random() < 0.6:
                    s['entered'] = -rng.randint(0, 6)
                    s['invoiced'] = None
                    s['promised'] = None

    # -- rows of one order --------------------------------------------------

    def emit_orders(self):
        rng = self.rng
        rows = self.t.rows
        next_problem = 1
        next_item = 1
        next_request = 1
        forced_null_status = False
        request_states = set()
        request_rows = []
        for numped, s in enumerate(self.drafts, start=1):
            cat = s['cat']
            tech = s['tech']
            if s.get('veh') is not None:
                plate, make, model, alt_model, year, colour, chassis, owner, km = self.veh[s['veh']]
                if cat not in OPEN_CATEGORIES and rng.random() < 0.05:
                    model = alt_model
                if s.get('no_plate'):
                    plate = None
                codcli = owner
                if cat not in OPEN_CATEGORIES and rng.random() < 0.03:
                    codcli = rng.randint(1, self.n_clients)
                km = max(0, km + s['entered'] * 40 + rng.randint(0, 500))
                if rng.random() < 0.04:
                    km = None
            else:
                plate = make = model = year = colour = chassis = km = None
                codcli = rng.randint(1, self.n_clients)
            entered = s['entered']
            service = s.get('tipoos', 'S') == 'S'

            # Problem items
            problems = []
            if service and cat != 'trap_no_status' or (cat == 'trap_no_status' and rng.random() < 0.5):
                if cat in ('board', 'waiting'):
                    howmany = rng.choices([1, 2, 3, 4], [35, 35, 20, 10])[0]
                elif cat in ('delivered', 'expired') and rng.random() < 0.12:
                    howmany = 0
                else:
                    howmany = rng.choices([1, 2, 3], [50, 35, 15])[0]
                descs = rng.sample(WORDS['problems'], howmany)
                states = self.problem_states(cat, s['status'], howmany)
                if cat == 'waiting' and not forced_null_status:
                    states[0] = None
                    forced_null_status = True
                for desc, state in zip(descs, states):
                    problems.append(self.problem(next_problem, numped, desc, state, s, tech))
                    next_problem += 1

            # Item lines, attached to the problem items.
            total = net = 0.0
            for p in problems:
                if cat in ('board', 'waiting', 'parts'):
                    lines = rng.choices([0, 1, 2, 3, 4], [8, 30, 32, 20, 10])[0]
                else:
                    lines = rng.choices([0, 1, 2, 3], [5, 35, 40, 20])[0]
                for li in range(lines):
                    ptab, pliq = self.item(next_item, numped, codcli, p, s, tech,
                                           service_first=(li == 0))
                    next_item += 1
                    total += ptab
                    net += pliq
            if not problems or (cat in ('delivered', 'sale') and rng.random() < 0.1):
                for _ in range(rng.randint(1, 4) if not problems else 1):
                    ptab, pliq = self.item(next_item, numped, codcli, None, s, tech,
                                           service_first=False)
                    next_item += 1
                    total += ptab
                    net += pliq

            # Parts requests of started problem items.
            for p in problems:
                if p['started'] is None:
                    continue
                want = 0
                if cat == 'parts' and p['state'] == 'M':
                    want = rng.randint(1, 2)
                elif cat in ('board', 'ready', 'parts') and rng.random() < 0.25:
                    want = 1
                elif cat in ('delivered', 'expired') and rng.random() < 0.05:
                    want = 1
                for _ in range(want):
                    if cat == 'parts' and p['state'] == 'M':
                        state = rng.choice('PPA')
                    elif cat == 'board' and p['state'] == 'M':
                        state = rng.choices('PAR', [15, 70, 15])[0]
                    else:
                        state = rng.choices('AR', [85, 15])[0]
                    request_rows.append((next_request, numped, p, state))
                    request_states.add(state)
                    next_request += 1

            # Technician records written by the terminal for recent orders.
            if cat in OPEN_CATEGORIES and tech:
                rows['tecnicos'].append((n(tech), q('T'), n(numped)))

            self.order_row(numped, s, codcli, plate, make, model, year, colour, chassis, km,
                           problems, round(total, 2), round(net, 2))

        self.requests(request_rows, request_states)

    def problem_states(self, cat, status, count):
        rng = self.rng
        if cat == 'board':
            weights = [70, 25, 5] if status == 'I' else [40, 40, 20]
            states = rng.choices([NOT_STARTED, 'M', 'F'], weights, k=count)
            if all(st == 'F' for st in states):
                states[-1] = 'M'
        elif cat == 'parts':
            states = rng.choices(['M', NOT_STARTED], [60, 40], k=count)
            states[0] = 'M'
        elif cat in ('ready', 'delivered', 'expired', 'trap_invoiced'):
            states = ['F'] * count
        else:
            states = [NOT_STARTED] * count
        return [None if st == NOT_STARTED and rng.random() < 0.02 else st for st in states]

    def problem(self, code, numped, desc, state, s, tech):
        rng = self.rng
        user = USER_OF_EMPLOYEE.get(tech) or rng.choice(MECHANIC_USERS)
        box = BOX_OF.get(user[5])
        started = finished = None
        t_start = t_end = None
        if state in ('M', 'F'):
            started = rng.randint(s['entered'], min(0, s.get('invoiced') or 0)) \
                if s.get('invoiced') is not None else rng.randint(s['entered'], 0)
            t_start = self.work_time(8 * 3600, 16 * 3600, day=started)
            if state == 'F':
                last = s['invoiced'] if s.get('invoiced') is not None else 0
                finished = rng.randint(started, max(started, last))
                t_end = rng.randint(t_start + 600, t_start + 2 * 3600) if finished == started \
                    else self.work_time(8 * 3600, 18 * 3600, day=finished)
        note = stamp = None
        if started is not None and rng.random() < 0.45:
            note = rng.choice(WORDS['mechanic_notes'])
            if len(note.strip()) > 5:
                stamp = user
        fin_user = user if state == 'F' else None
        self.t.rows['problemaitens'].append((
            n(code), n(numped), q(desc), q(note), q(stamp and stamp[1]), n(stamp and stamp[0]),
            q(state), self.d(started), tlit(t_start),
            n(user[0] if started is not None else None),
            q(user[1] if started is not None else None),
            n((box or 0) if started is not None else None),
            self.d(finished), tlit(t_end),
            n(fin_user and fin_user[0]), q(fin_user and fin_user[1])))
        return dict(code=code, state=state, started=started, t_start=t_start, user=user,
                    box=box, finished=finished)

    def item(self, code, numped, codcli, p, s, tech, service_first):
        rng = self.rng
        old = s['cat'] not in OPEN_CATEGORIES
        use_service = p is not None and (service_first and rng.random() < 0.7
                                         or rng.random() < 0.15)
        if use_service:
            source = self.services if old else self.in_use_services
        else:
            source = self.parts if old else self.in_use_parts
        prod, kind, unit, price = rng.choice(source)
        if unit == 'L':
            amount = rng.choice([0.5, 1, 3.5, 4, 4.5, 5])
        elif unit == 'KG':
            amount = rng.choice([0.25, 0.5, 0.75, 1.2])
        elif unit == 'M':
            amount = rng.choice([0.5, 1.5, 2, 3.5])
        elif unit == 'HR':
            amount = rng.choice([0.5, 1, 1.5, 2, 2.5])
        elif unit == 'SV':
            amount = 1
        else:
            amount = rng.choice([1, 1, 1, 2, 2, 4])
        ptabela = price
        if s.get('kind') == 'B' and rng.random() < 0.5:
            punit = 0.0
        else:
            punit = round(ptabela * (1 - rng.choice([0, 0, 0, 0.05, 0.1])), 2)
        if kind == 'N':
            employee = rng.choices([tech or rng.choice(MECHANICS), 0, None], [50, 25, 25])[0]
        else:
            employee = rng.choices([0, None, tech or rng.choice(MECHANICS)], [50, 40, 10])[0]
        started = p is not None and p['started'] is not None
        if p is None:
            printed = 'S' if old else 'N'
        else:
            printed = 'S' if started and rng.random() < 0.85 else 'N'
        box = (p['box'] or 0) if started else None
        printer = rng.choice([1, 2]) if printed == 'S' and rng.random() < 0.5 else None
        net = round(punit * amount, 2)
        commission = None if rng.random() < 0.2 else round(net * (0.1 if kind == 'N' else 0.02), 2)
        paid = None
        if commission is not None and s.get('invoiced') is not None and s['invoiced'] < -30:
            paid = s['invoiced'] + rng.randint(5, 30)
        self.t.rows['pedidoitens'].append((
            n(code), n(numped), n(prod), n(codcli), n(p['code'] if p else None), qty(amount),
            money(punit), money(ptabela), money(round((ptabela - punit) * amount, 2)), money(net),
            n(employee), n(box), q(printed), n(printer), money(commission), self.d(paid),
            self.d(s['entered'])))
        return ptabela * amount, net

    def requests(self, request_rows, states_seen):
        rng = self.rng
        # Each state present once at least, whatever the draws gave.
        missing = [st for st in 'PAR' if st not in states_seen]
        for k, st in enumerate(missing):
            if k < len(request_rows):
                c, numped, p, _ = request_rows[-1 - k]
                request_rows[-1 - k] = (c, numped, p, st)
        written_o = set()
        for code, numped, p, state in request_rows:
            user = p['user']
            prod, _, _, price = rng.choice(self.priced)
            day = rng.randint(p['started'], 0) if p['finished'] is None \
                else rng.randint(p['started'], p['finished'])
            at = self.work_time(8 * 3600, 17 * 3600, day=day)
            if state in 'AR':
                apv = STOCK_USER
                apv_day = min(0, day + rng.choice([0, 0, 0, 1]))
                apv_at = at + rng.randint(300, 7200) if apv_day == day \
                    else self.work_time(day=apv_day)
            else:
                apv = apv_day = apv_at = None
            self.t.rows['solicitacaoitens'].append((
                n(code), self.d(day), tlit(at), n(user[0]), q(user[1]), n(prod),
                qty(float(rng.randint(1, 4))), money(price), q(state), n(numped), n(p['code']),
                n(BOX_OF.get(user[5]) or 0), n(apv and apv[0]), q(apv and apv[1]),
                self.d(apv_day), tlit(apv_at)))
            key = (user[5], numped)
            if key not in written_o:
                written_o.add(key)
                self.t.rows['tecnicos'].append((n(user[5]), q('O'), n(numped)))

    def order_row(self, numped, s, codcli, plate, make, model, year, colour, chassis, km,
                  problems, total, net):
        rng = self.rng
        cat = s['cat']
        invoiced = s.get('invoiced')
        warranty = s['warranty']
        closed = cat in ('ready', 'delivered', 'expired')
        concl_day = concl_text = concl_user = None
        closer = reopener = None
        if closed:
            ends = [p['finished'] for p in problems if p['finished'] is not None]
            concl_day = max(ends) if ends else (invoiced if invoiced is not None else
                                                 min(0, s['entered'] + 1))
            who = USER_OF_EMPLOYEE.get(s['tech']) or rng.choice(MECHANIC_USERS)
            concl_user = who[0]
            concl_text = '%s - %s' % (who[1], self.br_stamp(concl_day,
                                                            self.work_time(day=concl_day)))
            if cat != 'ready':
                closed_on = invoiced if invoiced is not None else concl_day
                office = rng.choice(OFFICE_USERS)
                closer = '%s - %s' % (office[1], self.br_stamp(
                    closed_on, self.work_time(day=closed_on)))
                if rng.random() < 0.03:
                    reopener = '%s - %s' % (office[1], self.br_stamp(
                        concl_day, self.work_time(day=concl_day)))
        elif cat == 'sale' and invoiced is not None:
            office = rng.choice(OFFICE_USERS)
            closer = '%s - %s' % (office[1], self.br_stamp(invoiced,
                                                           self.work_time(day=invoiced)))
        call = 1 if cat == 'ready' or (closed and rng.random() < 0.5) else 0
        self.t.rows['pedido'].append((
            n(numped), n(codcli), q(s.get('tipoos', 'S')), q(s['kind']), q(s['status']),
            q(warranty), n(rng.randint(1000, 99999) if warranty == 'S' and rng.random() < 0.8
                           else (0 if rng.random() < 0.3 else None)),
            self.d(s['entered']), tlit(s['at']), self.d(s['promised']), tlit(s['promised_at']),
            self.d(invoiced), q(plate), q(make), q(model), n(year), q(colour), q(chassis), n(km),
            n(rng.choice(OFFICE)), n(s['tech']),
            n(rng.choices([rng.choice(ESTIMATORS), 0, None], [60, 10, 30])[0]),
            n(None if rng.random() < 0.03 else 1), money(net), money(total),
            q(rng.choices(['S', 'N'], [80, 20])[0]),
            q(rng.choice(WORDS['internal_notes']) if rng.random() < 0.25 else None),
            q(closer), q(reopener), self.d(concl_day), q(concl_text), n(concl_user),
            n(concl_user), n(call)))

    def run(self):
        self.fixed()
        self.products()
        self.clients()
        self.vehicles()
        self.orders()
        self.emit_orders()
        return self.t


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

def write_sql(tables, out, reset=False):
    out.write('-- Vantorel demo data: generated by tools/gen_demo_data.py\n')
    out.write('SET NAMES %s;\n' % CHARSET)
    out.write('SET SESSION unique_checks=0;\n')
    out.write('SET SESSION foreign_key_checks=0;\n')
    if reset:
        for name in Tables.ORDER + Tables.TERMINAL_ONLY:
            out.write('DELETE FROM %s;\n' % name)
    for name in Tables.ORDER:
        rows = tables.rows[name]
        if not rows:
            continue
        head = 'INSERT INTO %s (%s) VALUES\n' % (name, ','.join(Tables.COLUMNS[name]))
        out.write('START TRANSACTION;\n')
        for start in range(0, len(rows), BATCH_ROWS):
            chunk = rows[start:start + BATCH_ROWS]
            out.write(head)
            out.write(',\n'.join('(' + ','.join(r) + ')' for r in chunk))
            out.write(';\n')
        out.write('COMMIT;\n')


def list_users(out):
    boxes = {b[0]: b[1] for b in WORDS['boxes']}
    line = '%-8s %-10s %-8s %-8s %-7s %s\n'
    out.write(line % ('codusur', 'login', 'senha', 'codfunc', 'status', 'notes'))
    for code, login, pwd, _, _, func, status, note in USERS:
        out.write(line % (code, login, pwd, 'NULL' if func is None else func, status, note))
    out.write('\nEmployees: %s\n' % '; '.join(
        '%d %s (box %s)' % (c, name, 'NULL' if b is None else
                            '%d %s' % (b, boxes.get(b, 'without cadbox row')))
        for c, name, b in EMPLOYEES))


def parse_args(argv):
    def count(text):
        value = int(text)
        if value < 0:
            raise argparse.ArgumentTypeError('must not be negative')
        return value

    p = argparse.ArgumentParser(description='Writes demo data for the Vantorel workshop '
                                            'database as SQL on stdout (see tools/README.md).')
    p.add_argument('--orders', type=count, default=120, help='orders (default 120)')
    p.add_argument('--products', type=count, default=300,
                   help='products and services (default 300, at least 5)')
    p.add_argument('--clients', type=count, help='clients (default orders/2, at least 20)')
    p.add_argument('--seed', type=int, default=1, help='random seed (default 1)')
    p.add_argument('--today', type=datetime.date.fromisoformat, default=datetime.date.today(),
                   help='YYYY-MM-DD the dates are relative to (default today)')
    p.add_argument('--reset', action='store_true', help='empty every table of the schema first')
    p.add_argument('--list-users', action='store_true', help='print the demo users and stop')
    args = p.parse_args(argv)
    if args.products < 5:
        p.error('--products must be at least 5')
    if args.clients is None:
        args.clients = max(20, -(-args.orders // 2))
    if args.clients < 1:
        p.error('--clients must be at least 1')
    return args


def main(argv=None):
    args = parse_args(argv)
    sys.stdout.reconfigure(encoding='utf-8', newline='\n')
    try:
        if args.list_users:
            list_users(sys.stdout)
        else:
            tables = Generator(args.orders, args.products, args.clients, args.seed,
                               args.today).run()
            write_sql(tables, sys.stdout, reset=args.reset)
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader went away (head, a failed client): nothing more to say.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
